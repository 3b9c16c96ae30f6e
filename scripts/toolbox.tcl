# toolbox.tcl --
#
#	Main script of Orlith Tools for FreeBSD. It builds the main window:
#	look settings, libraries, the command line, the single-instance lock,
#	the menu bar, the About box, the tab widget .t, the popup menu .m,
#	the Devices, Options and Shrink panels, the icon-sized window, help
#	and exit. When it ends, the program runs the Tk event loop.
#
#	Globals of the main window:
#	    cmdLine(iconify), cmdLine(minimize)
#	                the number of --iconify and --minimize words
#	    aboutEntry  index of "About..." in .menubar.help
#	    minEntry    index of the minimize/maximize entry of .m
#	    toolboxUsage the usage text (set by the native start-up)
#	    winSize     "max" (full window) or "min" (icon-sized window)
#	    w           the frame of the panel being built

set toolboxTitle "Orlith Tools for FreeBSD"

# 1. Look settings, above the user's X resources; the fonts follow the
# libraries (step 3).
option add *selectBorderWidth 0
option add *Radiobutton.selectColor grey
option add *Radiobutton.highlightBackground [. cget -background]
option add *Checkbutton.selectColor grey
option add *Checkbutton.highlightBackground [. cget -background]
option add *Canvas.highlightBackground [. cget -background]

# 2. Strict Motif. Tk still puts a button, check button or radio button
# under the pointer into the state "active", but draws it, like the active
# entry of a menu and a scrollbar's slider, in its normal colours; a menu
# marks its active entry with a raised border only.
set tk_strictMotif 1

# 3. Libraries, in this order.
source "lib/util.tcl"
source "lib/tabs.tcl"
source "lib/dialog.tcl"
source "lib/help.tcl"
source "lib/htmlButton.tcl"
source "lib/shell.tcl"
source "lib/progress_bar.tcl"
# The help pages, and the maker's addresses (makerHomePage,
# makerSupportPages).
source "helpText.tcl"
# What needs no window: the host's requests, devices and options
# (host.tcl), and the rules of disk shrinking (wiperCore.tcl, which
# wiper.tcl sources); orlith, the terminal program, runs them too.
source "host.tcl"
source "wiper.tcl"

# The fonts, 12 and 10 pixels high on the usual screens and grown on
# finer ones by screen_scale (lib/util.tcl) with every other size given
# in pixels, as far as the main window, 362 x 390 pixels at the factor 1
# (menu bar included), still fits the screen.
screen_scale 362 390
option add *Font "-*-helvetica-medium-r-*-*-[scaled 12]-[scaled 120]-*-*-*-*-iso8859-*"
option add *Button.Font "-*-helvetica-medium-r-*-*-[scaled 10]-[scaled 100]-*-*-*-*-iso8859-*"
# The check buttons' indicators grow with their font.
screen_check_indicators [option get . font Font]

# 4. Command line: what Tk left of it. --help and --version never come
# here (the native start-up answers them); any other word is a mistake,
# told with the usage text (toolboxUsage, from the native start-up) on
# standard error and status 2, before a second toolbox would bring the
# first one forward.
set cmdLine(iconify) 0
set cmdLine(minimize) 0
foreach word $argv {
    switch -exact -- $word {
        --iconify {incr cmdLine(iconify)}
        --minimize {incr cmdLine(minimize)}
        default {
            puts stderr "$argv0: unknown word \"$word\""
            puts -nonewline stderr $toolboxUsage
            exit 2
        }
    }
}

# 5. Single instance: one toolbox per user and display, kept by a lock
# (SingleInstance_Claim), whatever Tk names other clients registered. A
# second start asks the window manager to bring the running toolbox's
# window forward and ends: that window is what its user sees, so the
# line below, for a terminal, gets no dialog. Without a lock the toolbox
# runs unguarded.
if {[catch {SingleInstance_Claim} claimed]} {
    puts stderr "Cannot lock out a second toolbox ($claimed); starting anyway."
} elseif {!$claimed} {
    SingleInstance_Activate
    puts "$toolboxTitle is already running"
    exit 0
}

# 6. Title, also shown for the iconified window.
wm title . $toolboxTitle
wm iconname . $toolboxTitle

# 7. Menu bar: File and View at the left, Help at the right end. Tk on
# X11 puts the cascade whose menu is the menu bar's ".help" at the right
# end only when the menu bar's option useMotifHelp is true. Alt and the
# underlined letter of a menu posts it; the underlined letter of an entry
# chooses it while its menu is posted.
option add *Menu.useMotifHelp 1
# Tab goes round the window's buttons and tabs; F10 and Alt reach the
# menus.
menu .menubar -takefocus 0
. configure -menu .menubar
menu .menubar.file -tearoff 0
.menubar.file add command -label "Exit" -underline 1 -accelerator "Ctrl+Q" -command exit
.menubar add cascade -label "File" -underline 0 -menu .menubar.file
menu .menubar.view -tearoff 0
.menubar.view add command -label "Minimize window" -underline 0 -command minimize
.menubar add cascade -label "View" -underline 0 -menu .menubar.view
menu .menubar.help -tearoff 0
.menubar.help add command -label "About..." -underline 0 -command myAbout
set aboutEntry 0
.menubar.help add separator
.menubar.help add command -label "General help..." -underline 0 -command {help General}
.menubar.help add command -label "Devices help..." -underline 0 -command {help Devices}
.menubar.help add command -label "Options help..." -underline 0 -command {help Options}
.menubar.help add command -label "Shrink help..." -underline 0 -command {help Shrink}
.menubar.help add separator
.menubar.help add command -label "Orlith online..." -underline 8 \
    -command [list helpOpenURL $makerHomePage]
.menubar add cascade -label "Help" -underline 0 -menu .menubar.help

# 8. The About box.

# myAbout --
#	Opens the About box. "About..." stays disabled while it is open, so
#	there is never more than one; closing it (OK, Return, Escape or the
#	window manager) enables the entry again.
proc myAbout {} {
    global aboutEntry toolboxTitle
    .menubar.help entryconfigure $aboutEntry -state disabled
    toplevel .about -takefocus 0
    wm title .about "About $toolboxTitle"
    wm iconname .about "About $toolboxTitle"
    frame .about.f
    pack .about.f -expand 1 -fill both -padx 2 -pady 2
    canvas .about.f.logo -width 200p -height 1.0i -background white
    image create photo logoimage -file logo.gif
    .about.f.logo create image 100p .5i -image logoimage -anchor c
    pack .about.f.logo -expand 1 -padx 2 -pady 2
    label .about.f.msg -text [join [list $toolboxTitle [about] "" \
        "Copyright (c) 2026 Orlith Systems." "All rights reserved."] \n]
    pack .about.f.msg -expand 1 -fill both -padx 2 -pady 2
    button .about.f.ok -text "OK" -default active -command {destroy .about}
    pack .about.f.ok -expand 1 -padx 2 -pady 2
    # OK is the default: Return chooses it, and Escape closes the box too.
    bind .about <Return> {.about.f.ok invoke}
    bind .about <Escape> {.about.f.ok invoke}
    focus .about.f.ok
    DialogFitTitle .about [wm title .about]
    bind .about <Destroy> {
        if {"%W" eq ".about"} {
            .menubar.help entryconfigure $aboutEntry -state normal
        }
    }
}

# 9. The tab widget; packed by maximize.
tabs .t -width [scaled 350] -height [scaled 350]

# 10. The popup menu, posted at the press of the right button anywhere in
# the main window (the menus themselves aside, which have "." among their
# binding tags too), and by the Menu key and Shift+F10.
#
#	popupPress	{X Y} of the press that posted .m, until the release
#			that ends it; empty otherwise
#
# Dragged to an entry, the release chooses it. A release where the press
# was, a quick click, leaves the menu posted: Tk's own binding would
# unpost it, because the grab of the menu makes a check button under the
# pointer leave, and the Leave binding of buttons forgets that the press
# came from a window of ours.
menu .m -tearoff false
set popupPress {}
bind . <ButtonPress-3> {
    if {[winfo class %W] ne "Menu"} {
        set popupPress [list %X %Y]
        tk_popup .m %X %Y
    }
}
bind .m <ButtonRelease-3> {
    if {[_PopupClickRelease %X %Y]} {
        break
    }
}
bind . <Key-Menu> {_PopupByKey %W; break}
bind . <Shift-Key-F10> {_PopupByKey %W; break}

# _PopupClickRelease --
#	Answers 1 when a release of the right button ends the click that
#	posted .m, within a few pixels of its press.
proc _PopupClickRelease {x y} {
    global popupPress
    if {$popupPress eq ""} {
        return 0
    }
    lassign $popupPress pressX pressY
    set popupPress {}
    expr {abs($x - $pressX) <= 4 && abs($y - $pressY) <= 4}
}

# _PopupByKey --
#	Posts .m from the keyboard, next to the window with the focus; the
#	arrow keys then go through its entries, and Escape unposts it.
proc _PopupByKey {window} {
    global popupPress
    set popupPress {}
    set x [expr {[winfo rootx $window] + min([winfo width $window] / 2, 20)}]
    set y [expr {[winfo rooty $window] + min([winfo height $window] / 2, 20)}]
    tk_popup .m $x $y
}

.m add command -label "$toolboxTitle - [about]" -state disabled

# _StartPanel --
#	The first lines of the Devices and the Options section: a separator
#	above the section's entries of .m, and the
#	section's page in .t with the line at its top that says what to do.
#	Answers the page's frame.
proc _StartPanel {title context} {
    .m add separator
    set page [.t add $title]
    label $page.context -text $context
    pack $page.context -anchor w
    return $page
}

# 11. Devices section: one check button per removable device on the
# Devices page, and the same as a check-button entry of .m. A device's
# button and entry share deviceStates($uid), so both always show the same.
#
#	deviceNames	array, device id -> name as the host listed it, with the
#			blank on each side that getDeviceList's format leaves
#	deviceStates	array, device id -> 1 connected, 0 not; also holds the
#			devices the host added after start-up, which have no
#			button
#
# Names are host text: they go into widgets as option values only, and the
# callbacks are built with list, so no name is ever evaluated.

# EnableDevice --
#	The command of a device's check button and menu entry, which have
#	already switched deviceStates($uid) to the wanted state: asks the host
#	for it. A refused request (the device is in use elsewhere, or its id
#	cannot be sent, which setDeviceState answers with an error) is shown
#	in a dialog, and the button then shows the host's state.
proc EnableDevice {uid} {
    global deviceNames deviceStates setDeviceStateResult
    set wanted $deviceStates($uid)
    if {![DeviceRequest $uid $wanted]} {
        DialogWin .deviceError "Removable Device Error" \
            [DeviceRefusal $deviceNames($uid) $wanted] {} 0 {OK}
        # The device polls went on while the dialog was up and may have
        # brought the button to the host's state already; inverting it now
        # would undo that. The host's own answer is what the button shows.
        set deviceStates($uid) [HostDeviceState $uid [expr {!$wanted}]]
    }
}

# The device poll's interval, in ms.
set devicePollMs 2000

# PeriodicallyUpdateDeviceState --
#	Copies the host's connected flags into deviceStates, every
#	devicePollMs.
#	A flag that has not changed is not written again: each write runs the
#	traces of the device's check button and menu entry.
proc PeriodicallyUpdateDeviceState {} {
    global deviceStates
    foreach device [DeviceList] {
        lassign $device name uid enabled
        set state [expr {$enabled ? 1 : 0}]
        if {![info exists deviceStates($uid)] || $deviceStates($uid) ne $state} {
            set deviceStates($uid) $state
        }
    }
    after $::devicePollMs PeriodicallyUpdateDeviceState
}

# The separator above the device entries, and the page.
set w [_StartPanel "Devices" "Select a device to connect it to the virtual machine."]

# A button and a menu entry per device, the host's last device first.
# The page shows as many as its height holds. The popup menu starts a new
# column after every deviceMenuColumn devices, so that a long list keeps
# the menu, and the entries after the devices, on the screen.
set deviceMenuColumn 20
set devicesAdded 0
foreach device [lreverse [DeviceList]] {
    lassign $device name uid enabled
    set deviceNames($uid) $name
    checkbutton $w.d_$uid -text $name -command [list EnableDevice $uid] \
        -onvalue 1 -offvalue 0 -variable deviceStates($uid) -anchor w
    .m add checkbutton -label $name -command [list EnableDevice $uid] \
        -onvalue 1 -offvalue 0 -variable deviceStates($uid) \
        -columnbreak [expr {$devicesAdded > 0 && $devicesAdded % $deviceMenuColumn == 0}]
    incr devicesAdded
    set deviceStates($uid) [expr {$enabled ? 1 : 0}]
    pack $w.d_$uid -fill x
}

# Keep the buttons in step with the host. The first poll, which the
# buttons just set from the host's list do not need before the window
# shows, is a timer: unlike an idle handler, which Tk runs before it maps
# the main window, a timer runs only after the main script.
after 0 PeriodicallyUpdateDeviceState

# 12. Options section: the host's input options as check buttons on the
# Options page and as check-button entries of .m, sharing one variable per
# option.
#
#	options		array, option word -> its label
#	lastGuiState	the option text last read with getGUIState
#	guiStateBits	array, option word -> 1 on, 0 off; the pointer and
#			clipboard section reads copypaste and hidecursor
#
# When the host reports "discuropt", its own user interface sets the input
# options: the page then offers only synctime, and the six input options
# are polled every second so that a click on synctime sends them with the
# host's values. Otherwise the page shows all seven and is not polled.

# ApplyOption --
#	The command of every option's check button and menu entry: sends the
#	options that are on; the host switches every other one off.
proc ApplyOption {} {
    global guiStateBits
    set on {}
    foreach opt [array names guiStateBits] {
        if {$guiStateBits($opt)} {
            lappend on $opt
        }
    }
    setGUIState $on
}

# split_state --
#	Sets guiStateBits($opt) from lastGuiState: 1 when opt is one of its
#	words, else 0.
proc split_state {opt} {
    global guiStateBits lastGuiState
    set guiStateBits($opt) [expr {$opt in $lastGuiState}]
}

# add_option --
#	Puts option opt on the page being built ($w) and into .m.
proc add_option {opt} {
    global w options
    split_state $opt
    checkbutton $w.$opt -text $options($opt) -onvalue 1 -offvalue 0 \
        -variable guiStateBits($opt) -command ApplyOption \
        -anchor w -wraplength [scaled 300] -justify left
    .m add checkbutton -label $options($opt) -onvalue 1 -offvalue 0 \
        -variable guiStateBits($opt) -command ApplyOption
    pack $w.$opt -fill x -side top
}

# The option poll's interval, in ms.
set optionsPollMs 1000

# updateOptionsLoop --
#	Reads the host's options every optionsPollMs and takes over the input
#	options when they changed. synctime stays as the user set it.
proc updateOptionsLoop {} {
    global lastGuiState inputOptions
    set state [getGUIState]
    if {$state ne $lastGuiState} {
        set lastGuiState $state
        foreach opt $inputOptions {
            split_state $opt
        }
    }
    after $::optionsPollMs updateOptionsLoop
}

# The separator above the option entries, and the page.
set w [_StartPanel "Options" "Select an option to enable it."]

# The options: the input options only when the host leaves them to
# us; synctime always, last.
set lastGuiState [getGUIState]
if {"discuropt" in $lastGuiState} {
    set lastGuiState ""
    updateOptionsLoop
} else {
    foreach opt $inputOptions {
        add_option $opt
    }
}
add_option synctime

# 13. Minimize and maximize: the icon-sized window and the full window.
# The icon goes on its canvas at the first minimize: the first picture shown
# on a display makes Tk allocate the colours of its palette, one X round trip
# each (256 on a true-colour screen), which a start in the full window need
# not wait for.
image create photo iconimage -file icon.gif
canvas .icon -width 52p -height 52p -background white
set winSize max
# The window manager shows the icon for the main window and for every
# toplevel made later: dialogs, help, About.
wm iconphoto . -default iconimage

# minimize --
#	Shows the icon-sized window: only the icon, no menu bar.
proc minimize {} {
    global minEntry winSize
    if {[.icon find all] eq ""} {
        .icon create image 26p 26p -image iconimage -anchor c
    }
    .m entryconfigure $minEntry -label "Maximize window" -command maximize
    pack forget .t
    . configure -menu {}
    pack .icon -side top
    set winSize min
}

# maximize --
#	Shows the full window with the menu bar and the tabs, and lets Tk
#	size it at once, so that a menu posted right afterwards is placed
#	against the full window.
proc maximize {} {
    global minEntry winSize
    .m entryconfigure $minEntry -label "Minimize window" -command minimize
    pack forget .icon
    . configure -menu .menubar
    pack .t -fill both -expand 1 -padx 5 -pady 5
    set winSize max
    update idletasks
}

.m add separator
.m add command -label "Minimize Window" -underline 0 -command minimize
set minEntry [.m index end]
bind . <Double-1> {if {$winSize eq "min"} maximize}

# 14. Help.

# help --
#	Opens the help window on a topic; no topic means the active tab's.
proc help {{panel ""}} {
    global help toolboxTitle
    if {$panel eq ""} {
        set panel [.t getActiveByName]
    }
    set text "No help available for this topic."
    if {[info exists help($panel.text)]} {
        set text $help($panel.text)
    }
    set links {}
    if {[info exists help($panel.urls)]} {
        set links $help($panel.urls)
    }
    helpWindow .help $toolboxTitle $text $links
}

.m add separator
.menubar.help clone .m.help
.m add cascade -label "Help" -underline 0 -menu .m.help

# F1 opens the help of the page shown, Ctrl+Q is File > Exit, anywhere in
# the main window (its toplevel is among the binding tags of each of its
# windows).
bind . <Key-F1> {help; break}
foreach key {q Q} {
    bind . <Control-Key-$key> {.menubar.file invoke 0; break}
}

# 15. Exit (not counted: nothing comes after it).
.m add separator
.m add command -label "Exit" -underline 1 -command exit

# 16. Show the window: full, or icon-sized with --minimize.
if {$cmdLine(minimize)} {
    minimize
} else {
    maximize
}

# 17. Iconified by the window manager with --iconify.
if {$cmdLine(iconify)} {
    wm iconify .
}

# 18. The window's size follows its content.
wm resizable . 0 0

# 19. Track cursor, cut and paste: every pointerPollMs the host says whether it
# has handed the pointer to this machine (grabbed) or taken it back
# (released). A grab moves the X pointer to where the host pointer entered
# and brings the host's clipboard text in as the guest's PRIMARY and
# CLIPBOARD selections; a release hands the guest's text to the host.
# Host clipboard text is UTF-8.
#
#	Globals of the section:
#	    last_isGrabbed    pointer state at the previous poll: 1, 0, or
#	                      "unset" before the first poll
#	    selectionBuffer   the text served as PRIMARY and CLIPBOARD
#	    selectionWanted   1 while the host text is still to be fetched
#	    selectionGetCount polls counted since the fetch was wanted (0-6)
#	    hostTextAtGrab    the host's text since the grab: "none" (it had
#	                      none, or it was not looked at), "pending" (it
#	                      has, or may have, text not yet in the guest) or
#	                      "copied"
#	    selectionAtGrab   array by PRIMARY and CLIPBOARD: what the
#	                      selection held when the grab was seen: "unknown"
#	                      (not looked at), "owned" (by the toolbox),
#	                      "none" (no text) or {text TEXT}
#	    selectionDeadline when the reading of other programs' selections
#	                      for the grab or release under way must end
#	                      (clock milliseconds)
#	    pointerPollMs     the pointer poll's interval, in ms
#	    offScreen         a coordinate beyond the edge of any screen, where
#	                      the X pointer hides
#	It reads guiStateBits(copypaste) and guiStateBits(hidecursor).

set pointerPollMs 250
set offScreen 10000
set last_isGrabbed unset
set selectionBuffer ""
set selectionWanted 0
set selectionGetCount 0
set hostTextAtGrab none
array set selectionAtGrab {PRIMARY unknown CLIPBOARD unknown}
set selectionDeadline 0

# The time a grab or a release may spend on reading other programs'
# selections, all together: an owner that does not answer costs this
# once, and the pointer loop waits no longer.
set selectionTimeout 5000

# OwnSelection --
#	Takes a selection (PRIMARY or CLIPBOARD) for ".", serving
#	selectionBuffer on it: the toolbox answers the requests itself
#	(TARGETS, MULTIPLE, TIMESTAMP, UTF8_STRING, STRING and TEXT, the
#	UTF-8 bytes of the text in each, as xclip and xsel do), whole and at
#	once, and notes the time of the ownership.
proc OwnSelection {sel} {
    selection own -selection $sel .
    ServeXSelection $sel selectionBuffer
}

# GuestText --
#	What a selection (PRIMARY or CLIPBOARD) holds now, read within the
#	deadline of the grab or release under way: {text TEXT}, "none" (no
#	owner, or one that gives no text) or "noanswer" (the owner did not
#	answer in time, or its text is too long to take). After such an
#	owner no other is asked until the next grab or release.
proc GuestText {sel} {
    global selectionBuffer selectionDeadline
    if {[selection own -selection $sel] ne ""} {
        return [list text $selectionBuffer]
    }
    set left [expr {$selectionDeadline - [clock milliseconds]}]
    if {$left <= 0} {
        return noanswer
    }
    if {![catch {GetXSelection $sel $left} text options]} {
        return [list text $text]
    }
    switch -- [lindex [dict get $options -errorcode] 2] {
        NOOWNER - REFUSED {return none}
    }
    set selectionDeadline 0
    return noanswer
}

# NoteAtGrab --
#	Remembers what a selection holds as the pointer comes in, so that
#	the release can tell whether a guest program has put text there
#	since. An owner that does not answer counts as no text.
proc NoteAtGrab {sel} {
    global selectionAtGrab
    if {[selection own -selection $sel] ne ""} {
        set selectionAtGrab($sel) owned
    } elseif {[set held [GuestText $sel]] eq "noanswer"} {
        set selectionAtGrab($sel) none
    } else {
        set selectionAtGrab($sel) $held
    }
}

# NoteGrab --
#	The grab's notes: CLIPBOARD always, PRIMARY too while the host's
#	text has not come in, all within one deadline; with copypaste off
#	nothing is looked at.
proc NoteGrab {} {
    global guiStateBits selectionAtGrab selectionDeadline selectionTimeout hostTextAtGrab
    array set selectionAtGrab {PRIMARY unknown CLIPBOARD unknown}
    if {!$guiStateBits(copypaste)} {
        return
    }
    set selectionDeadline [expr {[clock milliseconds] + $selectionTimeout}]
    NoteAtGrab CLIPBOARD
    if {$hostTextAtGrab eq "pending"} {
        NoteAtGrab PRIMARY
    }
}

# NewGuestText --
#	Whether a guest program has put text on a selection since the grab:
#	{1 TEXT}, {0}, or "unknown" when its owner did not answer.
proc NewGuestText {sel} {
    global selectionAtGrab
    set atGrab $selectionAtGrab($sel)
    if {$atGrab eq "unknown" || [selection own -selection $sel] ne ""} {
        return 0
    }
    set now [GuestText $sel]
    switch -- [lindex $now 0] {
        none {return 0}
        noanswer {return unknown}
    }
    if {$now eq $atGrab} {
        return 0
    }
    return [list 1 [lindex $now 1]]
}

# TextForHost --
#	What a release gives the host: {send TEXT}, "empty" (length 0) or
#	"keep" (the host's text is left alone). A guest program's new
#	CLIPBOARD text goes first. While the host's own text has not come in,
#	only new guest text goes; otherwise PRIMARY, the toolbox's copy of
#	the host text included, and without an owner the empty text. A
#	selection that could not be read keeps the host's text.
proc TextForHost {} {
    global hostTextAtGrab
    set new [NewGuestText CLIPBOARD]
    if {$new eq "unknown"} {
        return keep
    } elseif {[lindex $new 0]} {
        return [list send [lindex $new 1]]
    }
    if {$hostTextAtGrab eq "pending"} {
        set new [NewGuestText PRIMARY]
        if {$new ne "unknown" && [lindex $new 0]} {
            return [list send [lindex $new 1]]
        }
        return keep
    }
    set now [GuestText PRIMARY]
    switch -- [lindex $now 0] {
        text {return [list send [lindex $now 1]]}
        none {return empty}
    }
    return keep
}

# PointerAndClipboard --
#	One poll of the host's pointer; runs the handler of a change of state,
#	then the one of the state, and comes again in pointerPollMs. The first poll
#	runs no change handler: a pointer grabbed at start-up is not warped,
#	and the host clipboard is not fetched until the next grab.
proc PointerAndClipboard {} {
    global last_isGrabbed
    set hostPos [getCursorPos]
    set hostPosX [lindex $hostPos 0]
    set isGrabbed [expr {$hostPosX != $::hostFacts(pointerUngrabbed)}]
    if {$isGrabbed} {
        set hostPosY [lindex $hostPos 1]
        if {$last_isGrabbed eq "0"} {
            PointerHasBeenGrabbed $hostPosX $hostPosY
        } elseif {$last_isGrabbed eq "unset"} {
            NoteGrab
        }
        PointerIsGrabbed $hostPosX $hostPosY
    } else {
        if {$last_isGrabbed eq "1"} {
            PointerHasBeenReleased
        }
        PointerIsReleased
    }
    set last_isGrabbed $isGrabbed
    after $::pointerPollMs PointerAndClipboard
}

# PointerHasBeenGrabbed --
#	The pointer has come to this machine at the host's position: the X
#	pointer jumps there. When the host has, or may have, text, the toolbox
#	takes PRIMARY and CLIPBOARD at once, serving a single blank until the
#	host text, fetched on the coming polls, replaces it. A host text too
#	long for the guest takes nothing: the guest's texts stay.
proc PointerHasBeenGrabbed {hostPosX hostPosY} {
    global guiStateBits selectionBuffer selectionWanted selectionGetCount hostTextAtGrab
    SetXPointerPos $hostPosX $hostPosY
    set hostTextAtGrab none
    if {$guiStateBits(copypaste) && [catch oltHasSelection message options]} {
        set hostTextAtGrab pending
        if {[dict get $options -errorcode] ne {ORLITH CLIPBOARD REFUSED}} {
            set selectionBuffer " "
            OwnSelection PRIMARY
            OwnSelection CLIPBOARD
            set selectionWanted 1
            set selectionGetCount 0
        }
    }
    NoteGrab
}

# PointerIsGrabbed --
#	Tells the host where the X pointer is when it has moved, so that the
#	host puts its own pointer there on a release by the host's key. Fetches
#	the host text on the 4th, 5th and 6th poll of the grab: another
#	machine that had the pointer may not yet have put its text on the
#	host's clipboard when this one sees the grab.
proc PointerIsGrabbed {hostPosX hostPosY} {
    global selectionBuffer selectionWanted selectionGetCount hostTextAtGrab
    lassign [GetXPointerPos] x y
    if {$x != $hostPosX || $y != $hostPosY} {
        setCursorPos $x $y
    }
    if {!$selectionWanted} {
        return
    }
    if {$selectionGetCount < 3} {
        incr selectionGetCount
    } elseif {$selectionGetCount < 6} {
        if {[catch getSelection text]} {
            incr selectionGetCount
        } else {
            set selectionBuffer $text
            set selectionWanted 0
            set hostTextAtGrab copied
            # Owning them again tells the other X clients that the text has
            # changed; a CLIPBOARD that a guest program has taken meanwhile
            # stays with it.
            OwnSelection PRIMARY
            if {[selection own -selection CLIPBOARD] ne ""} {
                OwnSelection CLIPBOARD
            }
        }
    } else {
        set selectionWanted 0
    }
}

# PointerHasBeenReleased --
#	The host has taken the pointer back. With hidecursor the X pointer
#	goes beyond the screen's edge (X stops it at the last pixel). The
#	host gets the guest's text as TextForHost decides, the reading of
#	other programs' selections bounded by one deadline.
proc PointerHasBeenReleased {} {
    global guiStateBits selectionWanted selectionDeadline selectionTimeout
    if {$guiStateBits(hidecursor)} {
        SetXPointerPos $::offScreen $::offScreen
    }
    if {$guiStateBits(copypaste)} {
        set selectionDeadline [expr {[clock milliseconds] + $selectionTimeout}]
        set out [TextForHost]
        switch -- [lindex $out 0] {
            send {setSelection [lindex $out 1]}
            empty {setSelection}
        }
        set selectionWanted 0
    }
}

# PointerIsReleased --
#	Nothing to do while the host has the pointer. An empty body with the
#	argument list "args" lets Tcl compile each call into pushing an empty
#	result, without a call frame, four times a second.
proc PointerIsReleased args {
}

# old_communication --
#	Runs the first poll, which starts the loop; a failure is printed and
#	leaves the loop stopped.
proc old_communication {} {
    if {[catch PointerAndClipboard message]} {
        puts $message
    }
}

# 20. Communication with the host: the RPC objects, and whether the host
# speaks "RPCI". The toolbox has one RpcOut object, comDB(out), and no
# RpcIn object.
#	comDB(out.supported), comDB(out.started): host.tcl

# communication --
#	Probes "RPCI" (host_probe_rpci, host.tcl), then starts the pointer
#	and clipboard loop whatever the outcome.
proc communication {} {
    global comDB
    if {[host_probe_rpci]} {
        bind . <Destroy> {+if {"%W" eq "."} _CloseRpcChannel}
    }
    old_communication
}

# _CloseRpcChannel --
#	The main window goes away: closes a channel that is still open.
proc _CloseRpcChannel {} {
    global comDB
    if {$comDB(out.started) && [comDB(out) stop]} {
        set comDB(out.started) 0
    }
}

communication

# 21. Requests to the host: rpci and log (host.tcl).

# 22. Shrink section: the panel, when the host takes RPCI requests.
# Showing the tab brings its partitions up to date with the mount table.
set w [.t add "Shrink"]
if {$comDB(out.supported)} {
    wiper_init $w
    .t configure -onActivate {wiper_tab_shown .t}
} else {
    wiper_not_available $w
}

# 23. The version line for the host's log, after the main script (a
# timer, as the first device poll): its host calls need not hold up the
# window.
after 0 [list log "Toolbox Version: [about]\n"]

# 24. The window a later start brings forward: Tk makes the wrapper that
# the window manager manages when it maps the main window.
update idletasks
SingleInstance_Publish
