# screenshots.tcl --
#
#	Takes screenshots of the toolbox's windows for a person to look at:
#	the main window with the Devices and the Options page, the popup
#	menu, the About box, the icon-sized window, a DialogWin, the Shrink
#	page, a progress window at 50%, the help window on the General and
#	the Shrink page, and the Program Finder. Run by tools/screenshots
#	(toolbox-testshell on a private Xvfb); the pictures go to
#	$env(ORLITH_SHOTS).

testshell_include process.tcl

set shots $env(ORLITH_SHOTS)
file mkdir $shots
set host [child::startHost]
child::hostctl $host device add "ide1:0 CD-ROM" 1 1
child::hostctl $host device add floppy0 2 0
child::hostctl $host options set 0x417
set app [child::start {*}$child::sandboxedToolbox -geometry +40+40]
child::waitForApp orlith-toolbox

proc toolbox {script} {send orlith-toolbox $script}
proc shot {name} {
    global shots
    after 300
    exec import -window root [file join $shots $name.png]
    puts "[file join $shots $name.png]"
}

toolbox update
shot main
toolbox {::tabs::MakeActive .t 1; update}
shot options
toolbox {::tabs::MakeActive .t 0; update}
# A right click on a check button leaves no menu posted (Tk 8.6), so the
# click goes to the empty foot of the page.
lassign [toolbox {list [winfo rootx .t] [winfo rooty .t]}] x y
exec xdotool mousemove --sync [expr {$x + 60}] [expr {$y + 300}] click 3
shot popup
exec xdotool key Escape
toolbox {myAbout; wm geometry .about +420+40; update}
shot about
toolbox {.about.f.ok invoke; minimize; update}
shot icon
toolbox {maximize; after idle {DialogWin .question "Question" "Prepare the partitions for shrinking now?" "" 0 Yes No}}
shot dialog
toolbox {.question.button1 invoke}
toolbox {::tabs::MakeActive .t 2; update}
shot shrink
toolbox {
    wiper_progress_window /usr
    .wiper_wipe.f.p set 50
    wm geometry .wiper_wipe +420+40
    update
}
shot progress
toolbox {destroy .wiper_wipe; help General; wm geometry .help +300+20; update}
shot help
toolbox {help Shrink; .help.text see end; update}
shot help-shrink
# No browser on the search path: the Program Finder asks for one.
toolbox {
    destroy .help
    set env(PATH) [file join [file dirname [info nameofexecutable]] no-such-folder]
    after idle {helpOpenURL https://www.orlith.example/}
}
after 300
toolbox {wm geometry .shell +300+200; update}
shot finder
child::stop $app
child::stopHost $host
exit 0
