/*
 * HostControl.h --
 *
 *	The control commands of the simulated host, as orlith-hostctl sends
 *	them to orlith-hostsim: one line in, one line out. Words follow
 *	ControlWords.h; numbers take an automatic base; data that may hold any
 *	byte travels in hexadecimal.
 *
 *	Replies: "ok" for a command that only sets something, "ok " followed
 *	by the data for one that reads something (the data may be empty), and
 *	"error: " followed by the reason for an unknown command or bad
 *	arguments.
 *
 *	Encodings of the data:
 *	- pointer get:     "X Y", or "none" before the guest set a position
 *	- clipboard get-hex, the guest's text in hexadecimal, or "none"
 *	- device list:     NAME ID STATE for each device in host order, all on
 *	                   one line, NAME quoted when it needs it
 *	- options get:     "0x" and hexadecimal digits, or "none"
 *	- rpci requests, rpci log, tclo results: one hexadecimal string per
 *	                   entry, separated by blanks, "-" standing for an
 *	                   empty entry
 *	- calls:           "COMMAND=COUNT" for each command seen, in command
 *	                   order, separated by blanks
 */

#ifndef ORLITH_HOSTSIM_HOSTCONTROL_H
#define ORLITH_HOSTSIM_HOSTCONTROL_H

#include "HostModel.h"

#include <string>
#include <string_view>

/* Runs one control command on the host. */
std::string HostControl_Execute(HostModel &model, std::string_view line);

/* Lists the control commands, one per line, for help texts. */
std::string HostControl_Usage();

#endif
