# images.tcl --
#
#	Test images and the sandbox of the wiper tests, the Tcl front end of
#	tests/disk/images.sh, which makes, mounts and sandboxes them. Every
#	wiping process runs under bwrap with / bound read-only and only the
#	mount points of the images made here bound writable; the test itself
#	runs in a private mount namespace (tests/wiper/in-namespace), so its
#	loop mounts are seen nowhere else and go away with it even when it
#	dies. Images are sparse files in one work folder, unmounted and
#	deleted by image::cleanup.

namespace eval image {
    variable work ""
    variable agents 0
    variable imagesSh [file join [file dirname [file dirname [file normalize [info script]]]] disk images.sh]
    variable testshell [file join $::env(ORLITH_BUILD_DIR) toolbox-testshell]
    variable agentScript [file join [file dirname [info script]] agent.tcl]
    variable fakefs [file join [file dirname [file normalize [info script]]] fakefs.py]
    variable fuse {}
}

# image::harness --
#	Runs an operation of images.sh; its outputs become the result, or
#	the error when it fails.
proc image::harness {args} {
    exec $image::imagesSh {*}$args 2>@1
}

# image::setup --
#	Makes the work folder, traversable by the ordinary user (nobody) of
#	the tests, and in it what that user runs and reads: the copy of the X
#	authority, and copies of the test shell and the agent script, since
#	the checkout may lie in a folder that only its owner may enter (as
#	root's home folder is).
proc image::setup {} {
    variable work
    variable testshell
    variable agentScript
    set tmp [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}]
    set work [file join $tmp orlith-wiper-[pid]-[clock microseconds]]
    file mkdir $work
    file attributes $work -permissions 0755
    if {[info exists ::env(XAUTHORITY)]} {
        file copy -force $::env(XAUTHORITY) [file join $work xauth]
        file attributes [file join $work xauth] -permissions 0644
    }
    set testshell [image::reachable $testshell]
    set agentScript [image::reachable $agentScript]
}

# image::reachable --
#	A copy of a program or a file in the work folder, which every user
#	may run and read; made once. Answers its path.
proc image::reachable {path} {
    variable work
    set copy [file join $work programs [file tail $path]]
    if {![file exists $copy]} {
        file mkdir [file dirname $copy]
        file attributes [file dirname $copy] -permissions 0755
        file copy $path $copy
        file attributes $copy -permissions 0755
    }
    return $copy
}

# image::cleanup --
#	Unmounts every image made here and removes the work folder.
proc image::cleanup {} {
    variable work
    if {$work ne ""} {
        catch {image::harness cleanup $work}
    }
}

# image::make --
#	Makes a sparse image of sizeMiB with mkfs.$type and the extra mkfs
#	options, and loop-mounts it on a fresh folder. Answers the mount point;
#	the image is mount point plus ".img".
proc image::make {name type sizeMiB args} {
    variable work
    image::makeAt [file join $work $name] $type $sizeMiB {*}$args
}

# image::makeAt --
#	image::make with the mount point given (below the work folder); the
#	image is the mount point plus ".img".
proc image::makeAt {mp type sizeMiB args} {
    image::harness make $type $sizeMiB $mp {*}$args
    return $mp
}

# image::mount, image::unmount --
#	(Re)mounts an ext image on a mount point, with extra mount options;
#	the image is the mount point's own unless another is named.
proc image::mount {mp {options {}} {img {}}} {
    if {$img eq ""} {
        set img $mp.img
    }
    image::harness mount $mp $options $img
}
proc image::unmount {mp} {
    exec umount $mp
}

# image::bind --
#	A second, writable mount of the file system mounted at from, on mp.
proc image::bind {from mp} {
    image::harness bind $from $mp
}

# image::drop --
#	Unmounts an image and deletes it with its mount point.
proc image::drop {mp} {
    image::unmount $mp
    file delete $mp.img $mp
}

# image::fuse --
#	Mounts tests/wiper/fakefs.py, with its options, on a fresh folder
#	below the work folder: as "fuseblk" on a loop device of its own
#	(the mount point plus ".img", which image::cleanup detaches), which
#	the partition list takes for an ntfs-3g mount. Answers the mount
#	point; image::fuseDaemon answers the daemon's pid.
proc image::fuse {name args} {
    variable work
    variable fakefs
    variable fuse
    set mp [file join $work $name]
    file mkdir $mp
    exec truncate -s 1M $mp.img
    set loop [exec losetup --find --show $mp.img]
    set daemon [child::start /usr/bin/python3 $fakefs --device $loop {*}$args $mp]
    dict set fuse $mp [dict create daemon $daemon loop $loop]
    set deadline [expr {[clock milliseconds] + 10000}]
    while {[catch {exec mountpoint -q $mp}]} {
        if {[clock milliseconds] > $deadline} {
            image::dropFuse $mp
            error "fakefs did not mount on $mp"
        }
        after 20
    }
    return $mp
}
proc image::fuseDaemon {mp} {
    variable fuse
    dict get $fuse $mp daemon pid
}

# image::dropFuse --
#	Lets a fakefs daemon go on if it was stopped, unmounts it and removes
#	its folder and its loop device.
proc image::dropFuse {mp} {
    variable fuse
    set daemon [dict get $fuse $mp daemon]
    catch {exec kill -CONT [dict get $daemon pid]}
    if {[catch {exec umount $mp}]} {
        catch {exec umount -l $mp}
    }
    child::stop $daemon
    catch {exec losetup -d [dict get $fuse $mp loop]}
    dict unset fuse $mp
    file delete $mp.img $mp
}

# image::stats --
#	The file-system figures of a mount point: block size, blocks, free
#	blocks and blocks available to ordinary users, as a dict.
proc image::stats {mp} {
    lassign [exec stat -f -c {%S %b %f %a} $mp] bsize blocks bfree bavail
    dict create bsize $bsize blocks $blocks bfree $bfree bavail $bavail
}

# image::freeBytes --
#	Free bytes of a mount point for an ordinary user (bavail) or for the
#	super user (bfree).
proc image::freeBytes {mp {which bavail}} {
    set stats [image::stats $mp]
    expr {[dict get $stats $which] * [dict get $stats bsize]}
}

# image::dirty --
#	Fills most of the free space with random bytes that reach the disk,
#	then deletes them, so that a later check for zeros proves something.
proc image::dirty {mp} {
    set bytes [expr {[image::freeBytes $mp] - 4 * 1024 * 1024}]
    exec head -c $bytes /dev/urandom > [file join $mp dirt]
    exec sync
    file delete [file join $mp dirt]
    exec sync
}

# image::nonzeroFreeBlocks --
#	Counts the free blocks of an unmounted ext image that hold a byte
#	other than zero (zerofree -n). Answers {nonzero free}.
proc image::nonzeroFreeBlocks {mp} {
    set out [exec zerofree -n -v $mp.img 2>@1]
    if {![regexp {(\d+)/(\d+)/(\d+)\s*$} $out -> nonzero free total]} {
        error "zerofree said: [string range $out end-200 end]"
    }
    list $nonzero $free
}

# image::entries --
#	The names in a mount point's directory, sorted.
proc image::entries {mp} {
    lsort [glob -nocomplain -tails -directory $mp *]
}

# image::waitFree --
#	Waits up to timeout ms until the free space of a mount point is back
#	to bytes (the kernel frees an unlinked file's blocks when its last
#	descriptor closes, but a dead process's descriptors close a little
#	after the process is reaped; FUSE sends the release after the close).
#	With slack, a figure up to slack bytes short counts as back. Answers
#	the last figure seen.
proc image::waitFree {mp bytes {timeout 10000} {slack 0}} {
    set deadline [expr {[clock milliseconds] + $timeout}]
    while {[set now [image::freeBytes $mp]] < $bytes - $slack && [clock milliseconds] < $deadline} {
        after 50
    }
    return $now
}

# sandbox::command --
#	The command line that runs a program in the sandbox of images.sh, with
#	only the given mount points writable, as root or as nobody.
namespace eval sandbox {}
proc sandbox::command {mounts user args} {
    set command [list $image::imagesSh sandbox --setenv ORLITH_TEST_SEND 1]
    foreach mp $mounts {
        lappend command --bind $mp
    }
    if {[file exists [file join $image::work xauth]]} {
        lappend command --setenv XAUTHORITY [file join $image::work xauth]
    }
    concat $command --user $user -- $args
}

# sandbox::inside --
#	Runs a command in the mount namespace of a sandboxed process (pid),
#	so that a mount or an unmount there is what that process sees.
proc sandbox::inside {pid args} {
    exec nsenter --target $pid --mount -- {*}$args 2>@1
}

# sandbox::startAgent --
#	Starts toolbox-testshell with agent.tcl in the sandbox, under a fresh
#	Tk application name, and waits for it. Answers the proc handle with
#	the name under "app". Stepwise (the default), each Wiper_Next runs
#	one step of the engine and answers its outcome; else the worker runs
#	freely and Wiper_Next answers what it has reached.
proc sandbox::startAgent {mounts {user root} {stepwise 1}} {
    set name wiper-agent-[pid]-[incr image::agents]
    set handle [child::start {*}[sandbox::command $mounts $user \
        env ORLITH_AGENT_NAME=$name ORLITH_WIPER_STEPWISE=$stepwise \
        $image::testshell $image::agentScript]]
    dict set handle app $name
    # A machine under load (several test runs and builds at once) may take
    # many seconds to start a Tk program.
    if {![sandbox::waitReady $handle $name 60000]} {
        # Where its processes wait, for the report.
        set where {}
        foreach pid [list {*}[child::descendants [dict get $handle pid]] [dict get $handle pid]] {
            catch {lappend where [exec ps -o pid=,stat=,wchan:32=,args= -p $pid]}
        }
        set result [child::stop $handle]
        error "the wiper agent did not start: $result\n[join $where \n]\n[winfo interps]"
    }
    dict set handle agentPid [child::ask $name {pid}]
    return $handle
}

# sandbox::waitReady --
#	Waits up to timeout ms for the agent's line "ready NAME" on its
#	standard output, then for an answer through `send`. Answers 1, or 0
#	at the deadline.
proc sandbox::waitReady {handle name timeout} {
    set chan [dict get $handle chan]
    set deadline [expr {[clock milliseconds] + $timeout}]
    set line ""
    while {[clock milliseconds] < $deadline} {
        if {[gets $chan line] >= 0 || [eof $chan]} {
            break
        }
        after 20
    }
    if {$line ne "ready $name"} {
        return 0
    }
    set left [expr {max(1000, $deadline - [clock milliseconds])}]
    expr {![catch {child::ask $name {set ::tcl_version} $left}]}
}

# sandbox::wiperFiles --
#	The wiper files a process holds open, it or its worker processes (the
#	engine's file work runs in a child): {name size} of each descriptor
#	that points at a deleted "wiper" file, sorted by name.
proc sandbox::wiperFiles {pid} {
    set found {}
    foreach fd [sandbox::descriptors $pid] {
        if {[catch {file readlink $fd} target]} {
            continue
        }
        if {[regexp {^(.*/wiper\d+) \(deleted\)$} $target -> name]} {
            lappend found [list $name [file size $fd]]
        }
    }
    lsort -dictionary -index 0 $found
}

# sandbox::descriptors --
#	The paths of the open descriptors of a process and of its
#	descendants, in /proc.
proc sandbox::descriptors {pid} {
    set fds {}
    foreach one [list $pid {*}[child::descendants $pid]] {
        lappend fds {*}[glob -nocomplain -directory /proc/$one/fd *]
    }
    return $fds
}
