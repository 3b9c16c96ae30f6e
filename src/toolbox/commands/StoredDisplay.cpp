/*
 * StoredDisplay.cpp --
 *
 *	The stored X display and root window (StoredDisplay.h).
 */

#include "toolbox/commands/StoredDisplay.h"

Display *storedDisplay = nullptr;
Window storedRootWindow = 0;
