# host.tcl --
#
#	What the programs ask of the host that needs no window: the
#	message channel's requests (rpci, log), the removable devices and
#	the input options. The toolbox's main script sources it, and so does
#	orlith, the terminal program, whose Tcl has no Tk: nothing here may
#	use Tk.
#
#	Globals:
#	    comDB(out)		the one RpcOut object (a command)
#	    comDB(out.supported)	1 when an "RPCI" channel could be opened
#				when the program started; read by log and
#				the shrink rules
#	    comDB(out.started)	1 while comDB(out) holds an open channel
#	    options		array, option word -> its label
#	    inputOptions	the input options, which the host's own user
#				interface sets when it reports "discuropt"

source "rpcTcl.tcl"

# host_probe_rpci --
#	Probes "RPCI" with one open and close and makes comDB(out).
# Results:
#	1 when the host takes requests, else 0 (comDB(out.supported)).
proc host_probe_rpci {} {
    global comDB
    RpcOut comDB(out)
    set comDB(out.supported) 0
    set comDB(out.started) 0
    if {![catch {comDB(out) start}]} {
        set comDB(out.started) 1
        # A channel the host will not close is let go; requests open their
        # own.
        if {![comDB(out) stop]} {
            comDB(out) forget
        }
        set comDB(out.started) 0
        set comDB(out.supported) 1
    }
    return $comDB(out.supported)
}

# rpci --
#	Sends one "RPCI" request on a channel of its own (the host closes a
#	channel on which nothing has happened for a while) and returns the
#	answer. A nested call, from an event handler run during a request,
#	raises an error and leaves the outer request alone. A failed request
#	closes its channel before its error passes on, and a channel the host
#	will not close is let go, so that later requests still work.
proc rpci {cmd} {
    global comDB
    if {$comDB(out.started)} {
        error "The RpcOut object is still in use !!!"
    }
    comDB(out) start
    set comDB(out.started) 1
    set failed [catch {comDB(out) send $cmd} result options]
    if {![comDB(out) stop]} {
        comDB(out) forget
    }
    set comDB(out.started) 0
    if {$failed} {
        return -options $options $result
    }
    return $result
}

# log --
#	Writes a line into the host's log, when the host speaks "RPCI". A
#	line the host does not take (a failed request, a "0 " answer, a reply
#	the guest cannot read) is dropped.
proc log {sth} {
    global comDB
    if {!$comDB(out.supported)
            || [catch {rpci "log FreeBSD Toolbox: $sth"} result]} {
        return ""
    }
    return $result
}


# DeviceList --
#	The host's devices as getDeviceList lists them, each id once: a host
#	that lists an id twice gets its first entry shown. A list too long for
#	getDeviceList's room makes it fail with the devices that fit, which
#	are taken.
proc DeviceList {} {
    if {[catch {getDeviceList} list] && [catch {llength $list}]} {
        set list {}
    }
    set seen {}
    set devices {}
    foreach device $list {
        set uid [lindex $device 1]
        if {![dict exists $seen $uid]} {
            dict set seen $uid 1
            lappend devices $device
        }
    }
    return $devices
}

# HostDeviceState --
#	The device's connected flag as the host reports it now: 1 or 0; the
#	fallback when the host's list cannot be read or lacks the device.
proc HostDeviceState {uid fallback} {
    foreach device [DeviceList] {
        lassign $device name id enabled
        if {$id eq $uid} {
            return [expr {$enabled ? 1 : 0}]
        }
    }
    return $fallback
}

# DeviceRequest --
#	Asks the host to connect (wanted 1) or disconnect (wanted 0) device
#	uid. A request whose id cannot be sent, which setDeviceState answers
#	with an error, counts as refused.
# Results:
#	1 when the host did it, 0 when it refused (setDeviceStateResult).
proc DeviceRequest {uid wanted} {
    global setDeviceStateResult
    if {[catch {setDeviceState $uid $wanted}]} {
        set setDeviceStateResult 0
    }
    return $setDeviceStateResult
}

# DeviceRefusal --
#	The text of the host's refusal to connect (wanted 1) or disconnect
#	(wanted 0) a device, named as the host lists it.
proc DeviceRefusal {name wanted} {
    set name [string trim $name]
    if {$wanted} {
        return "Couldn't connect to device $name. It is probably attached to another\
virtual machine."
    }
    return "Couldn't disconnect device $name."
}

# The input options and synctime, by their words, with their labels.
array set options {
    autorelease "Release input focus when the mouse leaves the virtual machine"
    autograb "Capture input focus when the mouse enters the virtual machine"
    autoscroll "Scroll when mouse nears edge of the virtual machine"
    hidecursor "Hide cursor when the virtual machine loses input focus"
    autoraise "Bring the virtual machine to top when it gets input focus"
    copypaste "Allow copy and paste to and from the virtual machine"
    synctime "Time synchronization between the virtual machine and the host operating system"
}
set inputOptions {autorelease autograb autoscroll hidecursor autoraise copypaste}

# OptionWordsOn --
#	The option words of the options array that a getGUIState text names
#	(its other words, fullscreen and the like, are reported only).
proc OptionWordsOn {state} {
    global options
    lmap opt [lsort [array names options]] {
        if {$opt ni $state} continue
        set opt
    }
}
