# agent.tcl --
#
#	Run by toolbox-testshell inside the wiper tests' sandbox: registers
#	under the Tk name in ORLITH_AGENT_NAME, says so on standard output
#	("ready NAME") and waits, so that the test drives the Partition_* and
#	Wiper_* commands through Tk `send`.

namespace eval agent {
    variable list ""
}

# agent::partition --
#	The partition handle of a mount point, from one partition list that
#	stays open while the agent lives. The sandbox stacks mounts of an
#	image at its place (a read-only one from its view of /, then the
#	writable bind): the last one listed is the one the path leads to.
proc agent::partition {mp} {
    variable list
    if {$list eq ""} {
        set list [Partition_Open]
    }
    set found ""
    foreach partition [Partition_Split $list] {
        if {[lindex [Partition_Prop $partition] 0] eq $mp} {
            set found $partition
        }
    }
    if {$found eq ""} {
        error "no partition on $mp"
    }
    return $found
}

# agent::start --
#	Starts a wiper state on the partition of a mount point. The globals p
#	and w hold the partition handle and the state handle.
proc agent::start {mp} {
    set ::p [agent::partition $mp]
    set ::w [Wiper_Start $::p]
}

# agent::probe --
#	Tries to create (and then deletes) a file at path. Answers 1 when it
#	could, else the error message.
proc agent::probe {path} {
    if {[catch {close [open $path w]} message]} {
        return $message
    }
    file delete $path
    return 1
}

# agent::steps --
#	Runs Wiper_Next until it answers 100 or an error, or count steps have
#	run (count 0: no limit). Answers the list of {code result} pairs.
proc agent::steps {state {count 0}} {
    set results {}
    for {set i 0} {$count == 0 || $i < $count} {incr i} {
        set code [catch {Wiper_Next $state} result]
        lappend results [list $code $result]
        if {$code != 0 || $result == 100} {
            break
        }
    }
    return $results
}

# agent::lowestFree --
#	Runs the state w to the end and answers the least count of free
#	blocks (the reserve included) seen before any step.
proc agent::lowestFree {mp} {
    set lowest ""
    while 1 {
        set free [exec stat -f -c %f $mp 2>@1]
        if {$lowest eq "" || $free < $lowest} {
            set lowest $free
        }
        if {[Wiper_Next $::w] == 100} {
            return $lowest
        }
    }
}

# The name is registered once the command returns; the test learns it
# from the line on standard output, not by polling `winfo interps`: with
# that polling, about one start in a few hundred ended with the agent
# waiting here and its name missing from the registry.
tk appname $env(ORLITH_AGENT_NAME)
puts "ready [tk appname]"
flush stdout
vwait forever
