# words.tcl --
#
#	orlith's words, one procedure each in cli::word, called with the
#	arguments after the word (their shape checked by the native start-up,
#	CliWords.cpp).

namespace eval cli::word {}

# status --
#	The start-up guards passed: this is a virtual machine whose host
#	speaks the interface version the program needs.
proc cli::word::status {} {
    puts "Virtual machine: yes"
    puts "Host interface version: $::hostFacts(interfaceVersion)"
    puts "Version: $::cliVersion"
}

# devices ?--json? --
#	The removable devices as the Devices tab lists them (DeviceList).
proc cli::word::devices {args} {
    set rows {}
    foreach device [DeviceList] {
        lassign $device name id enabled
        lappend rows [list $id [string trim $name] [expr {$enabled ? 1 : 0}]]
    }
    if {"--json" in $args} {
        puts [Cli_Json {id integer name string connected boolean} $rows]
        return
    }
    if {[llength $rows] == 0} {
        cli::say "The virtual machine has no removable device."
    }
    foreach row $rows {
        lassign $row id name connected
        puts [format "%-6s %-34s %s" $id $name [expr {$connected ? "connected" : "not connected"}]]
    }
}

# cli::findDevice --
#	The device that word names, by its id or else by its name: {id name},
#	the name as the host lists it. Fails when there is none.
proc cli::findDevice {word} {
    set devices [DeviceList]
    foreach device $devices {
        lassign $device name id
        if {$id eq $word || ([string is integer -strict $word] && $id == $word)} {
            return [list $id $name]
        }
    }
    foreach device $devices {
        lassign $device name id
        if {[string trim $name] eq $word} {
            return [list $id $name]
        }
    }
    cli::fail "No removable device \"$word\": see \"orlith devices\"."
}

# connect DEVICE, disconnect DEVICE --
#	As a click on the device's check box: the host's refusal gives the
#	Devices tab's message.
proc cli::word::connect {device} {
    cli::setDevice $device 1
}
proc cli::word::disconnect {device} {
    cli::setDevice $device 0
}
proc cli::setDevice {word wanted} {
    lassign [cli::findDevice $word] id name
    if {![DeviceRequest $id $wanted]} {
        cli::fail [DeviceRefusal $name $wanted]
    }
    cli::say "[string trim $name]: [expr {$wanted ? "connected" : "disconnected"}]"
}

# cli::optionRows --
#	The options in the Options tab's order: {name on settable label}; the
#	input options are not ours to set when the host's own user interface
#	sets them ("discuropt").
proc cli::optionRows {state} {
    set hostSets [expr {"discuropt" in $state}]
    lmap opt [list {*}$::inputOptions synctime] {
        list $opt [expr {$opt in $state}] [expr {!$hostSets || $opt ni $::inputOptions}] \
                $::options($opt)
    }
}

# options ?--json? --
#	The host's input options, on or off.
proc cli::word::options {args} {
    if {[catch getGUIState state]} {
        cli::fail "The host did not tell its input options."
    }
    set rows [cli::optionRows $state]
    if {"--json" in $args} {
        puts [Cli_Json {name string on boolean settable boolean label string} $rows]
        return
    }
    foreach row $rows {
        lassign $row name on settable label
        set line [format "%-12s %-4s %s" $name [expr {$on ? "on" : "off"}] $label]
        if {!$settable} {
            append line " (set by the host)"
        }
        puts $line
    }
}

# option NAME on|off --
#	As a click on the option's check box: the options that are on, with
#	this one switched, go to the host, which switches every other off.
proc cli::word::option {name value} {
    if {![info exists ::options($name)]} {
        cli::usage "option: no option \"$name\"; the options are\
                [join [list {*}$::inputOptions synctime] ", "]"
    }
    if {[catch getGUIState state]} {
        cli::fail "The host did not tell its input options."
    }
    if {"discuropt" in $state && $name in $::inputOptions} {
        cli::fail "The host's own user interface sets $name."
    }
    set on [lsearch -all -inline -not -exact [OptionWordsOn $state] $name]
    if {$value eq "on"} {
        lappend on $name
    }
    setGUIState $on
    cli::say "$name: $value"
}

# rpc TEXT --
#	One request on the message channel; the host's reply on standard
#	output.
proc cli::word::rpc {text} {
    host_probe_rpci
    if {[catch {rpci $text} reply]} {
        if {$reply eq ""} {
            set reply "no reason given"
        }
        cli::fail "The host refused the request: $reply"
    }
    puts $reply
}

# shrink --list ?--json?, shrink ?--yes? ?--? ?MOUNTPOINT ...? --
proc cli::word::shrink {args} {
    if {"--list" in $args} {
        cli::shrinkList [expr {"--json" in $args}]
        return
    }
    set yes 0
    set points {}
    set ended 0
    foreach arg $args {
        if {!$ended && $arg eq "--"} {
            set ended 1
        } elseif {!$ended && $arg eq "--yes"} {
            set yes 1
        } else {
            lappend points $arg
        }
    }
    cli::shrinkRun $yes $points
}

# cli::shrinkList --
#	Every mounted file system: mount point, type (of those that can be
#	prepared), and "supported" or the Shrink tab's reason.
proc cli::shrinkList {json} {
    set list [Partition_Open]
    set rows [lmap partition [Partition_Split $list] {
        lassign [Partition_Prop $partition] mountPoint reason type
        list $mountPoint $type [expr {$reason eq ""}] $reason
    }]
    Partition_Close $list
    if {$json} {
        puts [Cli_Json {mountPoint string type string-or-null supported boolean
            reason string-or-null} $rows]
        return
    }
    foreach row $rows {
        lassign $row mountPoint type supported reason
        puts [format "%-30s %-6s %s" $mountPoint [expr {$type eq "" ? "-" : $type}] \
                [expr {$supported ? "supported" : $reason}]]
    }
}
