/*
 * ForeignScripts.h --
 *
 *	Keeps other programs from running Tcl in the toolbox, which often runs
 *	as root, through Tk `send`: any X client that can reach the display
 *	appends a command to the property "Comm" of the application's comm
 *	window, and Tk evaluates it. The toolbox keeps its registered name
 *	(`winfo interps` of other clients still see it), but every command
 *	sent to it is readdressed to a name no interpreter here has, so Tk
 *	answers the sender with its own error "receiver never heard of
 *	interpreter" and evaluates nothing. The X resources, the other door
 *	of a plain Tk application, are closed in ForeignOptions.h.
 *
 *	Only with ORLITH_TEST_SEND=1 in the environment does the toolbox answer
 *	`send` as Tk does: the tests, demonstrations and benchmarks drive it so.
 */

#ifndef ORLITH_TOOLBOX_FOREIGNSCRIPTS_H
#define ORLITH_TOOLBOX_FOREIGNSCRIPTS_H

/* The error text a sender gets is Tk's "receiver never heard of
 * interpreter" with this name. */
inline constexpr const char FOREIGN_SEND_REFUSED_NAME[] = "sending to the toolbox is turned off";

/* Makes Tk carry out no command sent to this application. */
void ForeignScripts_RefuseSend();

#endif
