# native-stubs.tcl --
#
#	Stand-ins, for wish, of the toolbox's native commands that
#	toolbox.tcl calls while it starts. Each answers what the toolbox's
#	own command answers on the simulated host, at the cost of a Tcl
#	procedure. A command that the main script comes to call at start-up
#	needs a stand-in here, or the script fails in wish and the benchmark
#	says so.

# about --
#	The build part of the version text.
proc about {} {
    return "build-1769 "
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
    return "-100 0"
}

# Message_Open, Message_Send, Message_Receive, Message_Close --
#	An "RPCI" channel that answers every request with "1 ", as the
#	simulated host answers the log request.
proc Message_Open {protocol} {
    return Message_Channel_p_0x00000001
}
proc Message_Send {handle varName} {
    upvar 1 $varName message
    set ::stubReply "1 "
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
