/*
 * ForeignEvents.cpp --
 *
 *	The dropping of sent key and button events (ForeignEvents.h).
 */

#include "toolbox/app/ForeignEvents.h"

#include <tk.h>

namespace {

/*
 * DropSentInput --
 *	Tk generic handler: swallows a key or button event that came from
 *	XSendEvent, for which Xlib sets send_event to True. The events of
 *	the keyboard, the pointer and XTEST have it False, and so do those of
 *	Tk's own `event generate` (%E is 0 for them).
 * Results:
 *	1 for a dropped event (Tk handles it no further), else 0.
 * Side effects:
 *	None.
 */
int DropSentInput(ClientData, XEvent *eventPtr)
{
    switch (eventPtr->type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease: return eventPtr->xany.send_event == True ? 1 : 0;
    default: return 0;
    }
}

} // namespace

/*
 * ForeignEvents_IgnoreSent --
 *	Installs the handler that drops sent key and button events. Must run
 *	before the event loop first handles X events.
 * Results:
 *	None.
 * Side effects:
 *	Installs a Tk generic event handler for the life of the process.
 */
void ForeignEvents_IgnoreSent()
{
    Tk_CreateGenericHandler(DropSentInput, nullptr);
}
