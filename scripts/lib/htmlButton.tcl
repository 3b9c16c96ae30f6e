# htmlButton.tcl --
#
#	htmlButton, a label that behaves as a hyperlink: blue, a hand under
#	the pointer, red while pressed, and its address opens in the browser
#	when mouse button 1 is released over the label it was pressed on.
#	Moving out while pressed shows it unpressed, as a push button does.
#
#	Per label <name>, the global array named <name>:
#	    active  1 while button 1, pressed on the label, is held, else 0
#	    inout   1 while the pointer is over the label, else 0
#	    url     the address
#
#	openURL needs helpOpenURL (help.tcl).

# openURL --
#
#	Opens a web address in the browser, as helpOpenURL does.
#
# Arguments:
#	url		the address

proc openURL {url} {
    helpOpenURL $url
}

# htmlButton --
#
#	Creates the hyperlink label <name>. Answers name.
#
# Arguments:
#	name		path of the label
#	url		the address it opens
#	text		its text

proc htmlButton {name url text} {
    upvar #0 $name button
    label $name -text $text -foreground blue -cursor hand2
    # The label's own class bindings are not wanted.
    bindtags $name [list $name HtmlButton . all]
    array set button [list active 0 inout 0 url $url]
    return $name
}

bind HtmlButton <ButtonPress-1> {_HtmlButton_Press %W}
bind HtmlButton <ButtonRelease-1> {_HtmlButton_Release %W}
bind HtmlButton <Leave> {_HtmlButton_Leave %W}
bind HtmlButton <Enter> {_HtmlButton_Enter %W}

# _HtmlButton_Press --
#
#	Button 1 pressed on the label: shown pressed.

proc _HtmlButton_Press {w} {
    upvar #0 $w button
    $w configure -foreground red
    set button(active) 1
    set button(inout) 1
}

# _HtmlButton_Release --
#
#	Button 1 released: the address opens if the pointer is still over
#	the label.

proc _HtmlButton_Release {w} {
    upvar #0 $w button
    $w configure -foreground blue
    set button(active) 0
    if {$button(inout)} {
        openURL $button(url)
    }
}

# _HtmlButton_Leave --
#
#	The pointer left the label: shown unpressed if it was pressed.

proc _HtmlButton_Leave {w} {
    upvar #0 $w button
    if {$button(active)} {
        $w configure -foreground blue
    }
    set button(inout) 0
}

# _HtmlButton_Enter --
#
#	The pointer came over the label: shown pressed again if button 1 is
#	still held from a press on it.

proc _HtmlButton_Enter {w} {
    upvar #0 $w button
    if {$button(active)} {
        $w configure -foreground red
    }
    set button(inout) 1
}
