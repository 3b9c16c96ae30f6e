/*
 * ForeignScripts.h --
 *
 *	Keeps other programs from running Tcl in the toolbox, which often runs
 *	as root. Two doors are open in a plain Tk application:
 *
 *	- Tk `send`: any X client that can reach the display appends a command
 *	  to the property "Comm" of the application's comm window, and Tk
 *	  evaluates it. The toolbox keeps its registered name (the
 *	  single-instance check and `winfo interps` of other clients still see
 *	  it), but every command sent to it is readdressed to a name no
 *	  interpreter here has, so Tk answers the sender with its own error
 *	  "receiver never heard of interpreter" and evaluates nothing.
 *	- X resources: Tk fills the option database from the RESOURCE_MANAGER
 *	  property of the root window (which another user may set on a server
 *	  open to him) or from $HOME/.Xdefaults, and a widget takes every
 *	  option it is not given from there, scripts included.
 *
 *	Only with ORLITH_TEST_SEND=1 in the environment does the toolbox answer
 *	`send` as Tk does: the tests, demonstrations and benchmarks drive it so.
 */

#ifndef ORLITH_TOOLBOX_FOREIGNSCRIPTS_H
#define ORLITH_TOOLBOX_FOREIGNSCRIPTS_H

#include <tcl.h>

/* The error text a sender gets is Tk's "receiver never heard of
 * interpreter" with this name. */
inline constexpr const char FOREIGN_SEND_REFUSED_NAME[] = "sending to the toolbox is turned off";

/*
 * ForeignScripts_RefuseSend --
 *	Unless ORLITH_TEST_SEND is "1", makes Tk carry out no command sent to
 *	this application. Must run after Tk_Init and before the event loop
 *	first handles X events.
 * Results:
 *	None.
 * Side effects:
 *	Installs a Tk generic event handler for the life of the process.
 */
void ForeignScripts_RefuseSend();

/*
 * ForeignScripts_PinScriptOptions --
 *	Gives every option whose value is a script (commands, scroll
 *	commands, validation, -takefocus, ...) an empty value in the option
 *	database at the highest priority, so that no widget takes a script
 *	from the user's X resources; scripts come only from the code that
 *	makes the widget. Fonts, colours and the rest still come from the
 *	resources where the toolbox sets nothing.
 * Results:
 *	TCL_OK, or TCL_ERROR with the message in the interpreter.
 * Side effects:
 *	Adds to the option database of the main window.
 */
int ForeignScripts_PinScriptOptions(Tcl_Interp *interp);

#endif
