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

/* Makes Tk carry out no command sent to this application. */
void ForeignScripts_RefuseSend();

/* Keeps the user's X resources from giving any widget a script. */
int ForeignScripts_PinScriptOptions(Tcl_Interp *interp);

#endif
