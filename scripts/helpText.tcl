# helpText.tcl --
#
#	The help pages, one per topic, and the maker's web addresses.
#
#	The global array help:
#	    help(<topic>.text)  the page, plain text; its first line is the
#	                        title
#	    help(<topic>.urls)  its links: a list of {address label} entries
#	for the topics General, Devices, Options and Shrink.
#
#	Layout of a page: the title on the first line; a heading is a line
#	followed by as many "-" as it has characters; list items begin with
#	" - "; the lines are broken by hand so that indented text stays
#	indented.

set makerHomePage "https://www.orlith.example/"
set makerSupportPages "https://www.orlith.example/support/"

set help(General.text) {General Help

Introduction
------------

Orlith Tools for FreeBSD is a small application that runs inside the
FreeBSD virtual machine. With it you work with the virtual machine from
the inside. Each kind of work has a tab of its own:

 - the Devices tab shows whether the removable devices, such as floppy
   and CD-ROM drives, are connected to the virtual machine;
 - the Options tab sets how the mouse pointer behaves, and a few other
   settings such as sharing the clipboard with the host;
 - the Shrink tab prepares the virtual hard disk files so that they take
   less space on the host.

Popup menu
----------

Click the right mouse button anywhere over the application's window to
open a popup menu that holds most of its functions.

Menu bar
--------

The application's menu bar is laid out as follows:

File
  Exit
    Ends the application.

View
  Minimize window
    Reduces the window to an icon-sized window, the FreeBSD counterpart
    of a tray icon. Double-click inside it, or choose "Maximize window"
    in its popup menu, to get the full window back.

Help
  About...
    Opens a window with information about the application, above all
    its version. Close it with OK.
  General help...
    Opens this window. Under "See Also" it has links to the Orlith web
    site; click a link to open it in a web browser. Close the window
    with OK.
  Devices help...
  Options help...
  Shrink help...
    The same as "General help...", for the help on each tab.
  Orlith online...
    Opens a web browser window on the Orlith web site.
}

set help(Devices.text) {Devices Help

The Devices panel lists the removable devices that the virtual machine
can use, and shows for each one whether it is connected. A selected
(depressed) box means that the device is connected and the virtual
machine can use it. Click the box to connect or disconnect the device.
You can do the same with the device's entry in the popup menu and, while
the virtual machine runs in a window rather than full screen, with the
Devices menu in the menu bar of the Orlith product on the host.

What is the purpose of removable devices?
-----------------------------------------

Some devices cannot be used by the host and a virtual machine at the same
time, nor by two running virtual machines at once; the floppy drive is
one of them. When a device does not connect, make sure that the host has
not mounted it and that no other virtual machine has it connected.
}

set help(Options.text) {Options Help

The Options panel lists the settings that can be changed from inside the
virtual machine, and shows for each one whether it is enabled. These
options work only while this application runs. A selected (depressed)
box means that the option is enabled. The popup menu has the same
entries.

"Time synchronization between the virtual machine and the host operating
system"

Any user of the virtual machine can set this option: the application
passes it on to the host, which keeps the clock. While it is enabled,
the clock of the virtual machine is checked every second against the
clock of the host and, when it is behind, set to the host's time. Enable
it only when time runs slower inside the virtual machine than on the
host.
}

set help(Shrink.text) {Shrink Help

The Shrink tab prepares the virtual machine so that its virtual disks can
be shrunk, so that they take less space on the host. Shrinking has two
steps: this application prepares the disks inside the virtual machine,
then the shrink itself is done outside it.

The disks cannot be prepared when the Orlith product on the host does not
support shrinking (upgrading it is then recommended), when one of the
disks is not a virtual disk (raw disks cannot be told apart from each
other and are not supported), or when a virtual disk is not in
persistent mode (non-persistent and undoable disks cannot be shrunk).
Otherwise the tab shows two lists of partitions under tabs of their own.

Supported partitions
--------------------

These are the partitions that can be prepared. All of them are selected
at first; click the box left of a partition's name to leave it out. The
more partitions you prepare, the more the shrink saves. The application
needs the right to write a file in the mount point of each partition;
where it does not have it, change the rights of the mount point, run the
application as root, or leave the partition out.

With this tab selected, the "Prepare to shrink" button prepares the
selected partitions one after the other, each with a progress bar;
"Cancel" stops. When they are ready, the application asks whether to
shrink now. Yes freezes the virtual machine while its disks are shrunk;
afterwards it runs on. You can also shrink later from the Shrink tab, or
by defragmenting the disk in the Orlith product while the virtual machine
is powered off.

Unsupported partitions
----------------------

These are the partitions that cannot be prepared, for example read-only,
remote and removable ones, and those covered by another partition
mounted on the same folder. The column right of each partition's name
gives the reason.

Both lists follow what is mounted: a partition mounted or unmounted
while the application runs shows or goes when the Shrink tab is shown
or "Prepare to shrink" is pressed. One that appears only at that press
is not selected.
}

foreach topic {General Devices Options Shrink} {
    set help($topic.urls) [list \
        [list $makerSupportPages "Orlith Products Support Pages"] \
        [list $makerHomePage "Orlith Web Site"]]
}
unset topic
