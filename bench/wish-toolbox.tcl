# wish-toolbox.tcl --
#
#	Runs the toolbox's main script in wish, from disk: the stand-ins of
#	the native commands first, then toolbox.tcl. Start wish with the
#	scripts folder as its working directory, where toolbox.tcl finds its
#	libraries and pictures under the names it uses.

source [file join [file dirname [info script]] native-stubs.tcl]
source toolbox.tcl
