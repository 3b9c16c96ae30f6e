# native-stubs.tcl --
#
#	Stand-ins, for wish, of the toolbox's native commands that
#	toolbox.tcl calls while it starts. Each answers what the toolbox's
#	own command answers on the simulated host, at the cost of a Tcl
#	procedure. A command that the main script comes to call at start-up
#	needs a stand-in here, or the script fails in wish and the benchmark
#	says so.

# about --
#	The build part of the version text: the build's name, which
#	tools/run-bench takes from the toolbox (ORLITH_BUILD_NAME).
proc about {} {
    if {[info exists ::env(ORLITH_BUILD_NAME)]} {
        return "$::env(ORLITH_BUILD_NAME) "
    }
    return "build-unknown "
}

# getDeviceList --
#	The demonstration host's two devices, in the native command's format.
proc getDeviceList {} {
    return "{ { ide1:0 CD-ROM } 1 1 } { { floppy0 } 2 0 } "
}

# getGUIState --
#	The demonstration host's options (0x417).
proc getGUIState {} {
    return "autograb autorelease autoscroll copypaste synctime "
}

# getCursorPos --
#	The host pointer, released.
proc getCursorPos {} {
    return "-100 -100"
}

# hostFacts --
#	The host-call values the native layer gives the scripts.
array set hostFacts {
    pointerUngrabbed -100
    noChannel Message_Channel_p_0x00000000
    protocolRpci 0x49435052
    protocolTclo 0x4f4c4354
}

# Message_Open, Message_Send, Message_Receive, Message_Close --
#	An "RPCI" channel that answers as the simulated host does: shrinking
#	enabled, "1 " to the log request.
proc Message_Open {protocol} {
    return Message_Channel_p_0x00000001
}
proc Message_Send {handle varName} {
    upvar 1 $varName message
    set ::stubReply [expr {$message eq "disk.wiper.enable " ? "1 1" : "1 "}]
    return 1
}
proc Message_Receive {handle varName} {
    upvar 1 $varName reply
    set reply $::stubReply
    set ::stubReply ""
    return 1
}
proc Message_Close {handle} {
    return 1
}

# Partition_Open, Partition_Split, Partition_Prop, Partition_Changed,
# Partition_Close --
#	A partition list with one partition that cannot be prepared, so the
#	Shrink page is built as on a machine whose disks are read-only; the
#	mount table never changes.
proc Partition_Open {} {
    return Partition_List_p_0x00000001
}
proc Partition_Split {list} {
    return Partition_p_0x00000001
}
proc Partition_Prop {partition} {
    return [list / "Not writable" {}]
}
proc Partition_Changed {list} {
    return 0
}
proc Partition_Close {list} {
}

# SingleInstance_Claim, SingleInstance_Publish, SingleInstance_Activate --
#	This start is the one toolbox; nothing is recorded for a later one.
proc SingleInstance_Claim {} {
    return 1
}
proc SingleInstance_Publish {} {
    return 0
}
proc SingleInstance_Activate {} {
    return 0
}
