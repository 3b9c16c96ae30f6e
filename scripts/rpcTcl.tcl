# rpcTcl.tcl --
#
#	RPC objects on the message channel commands. An RpcOut object sends
#	one request to the host over the protocol "RPCI" and returns the
#	host's answer; an RpcIn object runs the reverse protocol "TCLO", in
#	which the host sends requests (scripts) to the guest.
#
#	An object is a global command named after the instance, made from a
#	template in which every __INSTANCE__ becomes the instance name; it
#	dispatches on its first word to the class procedures of its namespace.
#	Instance names are the program's own; the toolbox's one RpcOut
#	instance is named comDB(out), a command whose name holds parentheses.
#
#	Instance data:
#	    ::RpcOut::channel(instance)   the open channel's handle, else the
#	                                  zero handle
#	    ::RpcIn::channel, name, delay, resetProc, errorProc, last_result,
#	    builtin_RPCs, deferring, todo_list, scheduled (the pending loop's
#	    after id), all keyed by instance

# The zero handle and the protocol numbers come from the native layer
# (the array hostFacts).
namespace eval ::RpcOut {
    variable channel
    variable noChannel $::hostFacts(noChannel)
    variable protocol $::hostFacts(protocolRpci)
    variable methods {start send stop forget}
}

namespace eval ::RpcIn {
    variable channel
    variable noChannel $::hostFacts(noChannel)
    variable protocol $::hostFacts(protocolTclo)
    variable methods {start stop}
}

# The body of an object's command; CLASS and METHODS are filled in per
# class, __INSTANCE__ per instance.
set ::RpcOut::template {
    proc __INSTANCE__ {method args} {
        if {$method ni {METHODS}} {
            return -code error "__INSTANCE__: Unknown method $method"
        }
        return [::CLASS::$method __INSTANCE__ {*}$args]
    }
}

# ::RpcOut::MakeObject --
#	Defines the global command of an instance of class.
proc ::RpcOut::MakeObject {class instance} {
    set body [string map [list CLASS $class METHODS [set ::${class}::methods]] \
            $::RpcOut::template]
    # In a regsub replacement "&" and "\" are special; an instance name is
    # taken literally.
    regsub -all {[&\\]} $instance {\\&} replacement
    regsub -all __INSTANCE__ $body $replacement body
    uplevel #0 $body
}

# RpcOut --
#	Makes an RpcOut object with no channel open.
proc RpcOut {instance} {
    set ::RpcOut::channel($instance) $::RpcOut::noChannel
    ::RpcOut::MakeObject RpcOut $instance
}

# ::RpcOut::OpenChannel --
#	Opens the channel of an instance of class for the class's protocol.
proc ::RpcOut::OpenChannel {class instance} {
    upvar #0 ::${class}::channel channel
    set channel($instance) [Message_Open [set ::${class}::protocol]]
    if {$channel($instance) eq [set ::${class}::noChannel]} {
        error "$instance start: Unable to open the channel"
    }
}

# ::RpcOut::start --
#	Opens the instance's channel for "RPCI".
proc ::RpcOut::start {instance} {
    OpenChannel RpcOut $instance
}

# ::RpcOut::send --
#	Sends one request and returns the host's answer: the reply without
#	its leading "1 ". A "0 " reply raises the host's own text.
proc ::RpcOut::send {instance request} {
    variable channel
    if {![Message_Send $channel($instance) request]} {
        error "$instance send: Unable to send the RPC"
    }
    if {![Message_Receive $channel($instance) reply]} {
        error "$instance send: Unable to receive the result of the RPC"
    }
    if {$reply eq ""} {
        error "$instance send: Protocol error. No reply available after a request"
    }
    set head [string range $reply 0 1]
    if {$head eq "0 "} {
        error [string range $reply 2 end]
    }
    if {$head ne "1 "} {
        error "$instance send: Protocol error. \"1\" reply expected"
    }
    return [string range $reply 2 end]
}

# ::RpcOut::stop --
#	Closes the instance's channel.
# Results:
#	1 closed; 0 refused by the host, the handle being kept.
proc ::RpcOut::stop {instance} {
    variable channel
    variable noChannel
    if {![Message_Close $channel($instance)]} {
        return 0
    }
    set channel($instance) $noChannel
    return 1
}

# ::RpcOut::forget --
#	Lets go of a channel that the host refused to close, so that the next
#	start opens a new one. The handle is never used again: the host may
#	already have dropped the channel and given its number to a new one,
#	which a later close of the old handle would then close.
proc ::RpcOut::forget {instance} {
    variable channel
    variable noChannel
    set channel($instance) $noChannel
}

# RpcIn --
#	Makes an RpcIn object: name is reported to the host after a reset,
#	delay (ms) is the pause after an empty request, resetProc and
#	errorProc are called with the instance.
proc RpcIn {instance name delay resetProc errorProc} {
    foreach key {name delay resetProc errorProc} {
        set ::RpcIn::${key}($instance) [set $key]
    }
    set ::RpcIn::channel($instance) $::RpcIn::noChannel
    ::RpcOut::MakeObject RpcIn $instance
}

# ::RpcIn::start --
#	Opens the instance's channel for "TCLO" and starts its loop.
proc ::RpcIn::start {instance} {
    ::RpcOut::OpenChannel RpcIn $instance
    set ::RpcIn::todo_list($instance) {}
    set ::RpcIn::last_result($instance) ""
    set ::RpcIn::deferring($instance) 0
    set ::RpcIn::builtin_RPCs($instance) [string map [list INSTANCE [list $instance]] {
        proc reset {} {rpc_reset INSTANCE}
        proc todo {script} {rpc_todo INSTANCE $script}
    }]
    set ::RpcIn::scheduled($instance) [after 0 [list ::RpcIn::loop $instance]]
}

# ::RpcIn::loop --
#	One turn: sends the last result, receives the host's next request and
#	runs it as a script in namespace ::RpcIn.
proc ::RpcIn::loop {instance} {
    variable channel
    variable last_result
    variable delay
    variable deferring
    set result $last_result($instance)
    if {![Message_Send $channel($instance) result]} {
        loopErr $instance "$instance: Unable to send"
        return
    }
    if {![Message_Receive $channel($instance) request]} {
        loopErr $instance "$instance: Unable to receive"
        return
    }
    if {$request eq ""} {
        set last_result($instance) ""
        set ::RpcIn::scheduled($instance) \
                [after $delay($instance) [list ::RpcIn::loop $instance]]
        return
    }
    namespace eval ::RpcIn $::RpcIn::builtin_RPCs($instance)
    if {[catch {namespace eval ::RpcIn $request} string]} {
        set last_result($instance) "ERROR $string"
    } else {
        set last_result($instance) "OK $string"
    }
    if {!$deferring($instance)} {
        set ::RpcIn::scheduled($instance) [after 0 [list ::RpcIn::loop $instance]]
    }
}

# ::RpcIn::rpc_reset --
#	The host's "reset": pauses the loop until the deferred reset ran.
proc ::RpcIn::rpc_reset {instance} {
    after idle [list ::RpcIn::deferred_reset $instance]
    set ::RpcIn::deferring($instance) 1
    return
}

# ::RpcIn::deferred_reset --
#	Runs the scripts the host left with "todo", calls the reset procedure
#	and answers the reset with the object's name.
proc ::RpcIn::deferred_reset {instance} {
    variable todo_list
    foreach script $todo_list($instance) {
        uplevel #0 $script
    }
    set todo_list($instance) {}
    uplevel #0 [list $::RpcIn::resetProc($instance) $instance]
    set ::RpcIn::last_result($instance) "OK ATR $::RpcIn::name($instance)"
    set ::RpcIn::deferring($instance) 0
    set ::RpcIn::scheduled($instance) [after 0 [list ::RpcIn::loop $instance]]
}

# ::RpcIn::rpc_todo --
#	The host's "todo script": keeps the script for the next reset.
proc ::RpcIn::rpc_todo {instance script} {
    lappend ::RpcIn::todo_list($instance) $script
    return
}

# ::RpcIn::loopErr --
#	Ends the loop after a channel failure and tells errorProc.
proc ::RpcIn::loopErr {instance status} {
    stop $instance
    uplevel #0 [list $::RpcIn::errorProc($instance) $instance $status]
}

# ::RpcIn::stop --
#	Cancels the scheduled loop and closes the channel.
# Results:
#	Message_Close's result.
proc ::RpcIn::stop {instance} {
    variable channel
    variable noChannel
    if {[info exists ::RpcIn::scheduled($instance)]} {
        after cancel $::RpcIn::scheduled($instance)
    }
    set closed [Message_Close $channel($instance)]
    set channel($instance) $noChannel
    return $closed
}
