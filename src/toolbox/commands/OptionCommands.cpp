/*
 * OptionCommands.cpp --
 *
 *	getGUIState and setGUIState.
 */

#include "toolbox/commands/OptionCommands.h"

#include <cstring>

#include "host/HostCall.h"
#include "toolbox/scripting/CommandArgs.h"

namespace {

struct OptionWord {
    const char *word;
    uint32_t bit;
};

/* The words getGUIState reports, in the order it reports them. */
const OptionWord reportedOptions[] = {
    {"autograb", HOSTCALL_OPTION_AUTOGRAB},       {"autorelease", HOSTCALL_OPTION_AUTORELEASE},
    {"autoscroll", HOSTCALL_OPTION_AUTOSCROLL},   {"copypaste", HOSTCALL_OPTION_COPYPASTE},
    {"synctime", HOSTCALL_OPTION_SYNCTIME},       {"autoraise", HOSTCALL_OPTION_AUTORAISE},
    {"noautoraise", HOSTCALL_OPTION_NOAUTORAISE}, {"hidecursor", HOSTCALL_OPTION_HIDECURSOR},
    {"fullscreen", HOSTCALL_OPTION_FULLSCREEN},   {"discuropt", HOSTCALL_OPTION_DISCUROPT},
};

/* The words setGUIState accepts. */
const OptionWord requestedOptions[] = {
    {"autograb", HOSTCALL_OPTION_AUTOGRAB},     {"autorelease", HOSTCALL_OPTION_AUTORELEASE},
    {"autoscroll", HOSTCALL_OPTION_AUTOSCROLL}, {"copypaste", HOSTCALL_OPTION_COPYPASTE},
    {"autoraise", HOSTCALL_OPTION_AUTORAISE},   {"hidecursor", HOSTCALL_OPTION_HIDECURSOR},
    {"synctime", HOSTCALL_OPTION_SYNCTIME},     {"tofullscreen", HOSTCALL_OPTION_TOFULLSCREEN},
    {"towindow", HOSTCALL_OPTION_TOWINDOW},
};

} // namespace

/*
 * GetGUIStateCmd --
 *	getGUIState: the option words the host reports, each followed by one
 *	blank, in a fixed order.
 * Results:
 *	TCL_OK with the words; an error with an empty message when the host
 *	call failed.
 */
int GetGUIStateCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    Tcl_ResetResult(interp);
    HostRegisters regs = {0, 0, HostCall_Ecx(HostCommand::GetOptions), 0};
    if (!HostCall_Block(regs)) {
        return TCL_ERROR;
    }
    for (const OptionWord &option : reportedOptions) {
        if ((regs.eax & option.bit) != 0) {
            Tcl_AppendResult(interp, option.word, " ", nullptr);
        }
    }
    return TCL_OK;
}

/*
 * SetGUIStateCmd --
 *	setGUIState text: requests the options whose words occur anywhere in
 *	the text (as substrings: "noautoraise" also requests autoraise) and
 *	switches every other option off.
 * Results:
 *	TCL_OK, empty; an error with an empty message for a wrong number of
 *	arguments.
 * Side effects:
 *	Sets the host's options.
 */
int SetGUIStateCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) {
        return FailQuietly(interp);
    }
    uint32_t bits = 0;
    for (const OptionWord &option : requestedOptions) {
        if (std::strstr(argv[1], option.word) != nullptr) {
            bits |= option.bit;
        }
    }
    HostCall_Write(HostCommand::SetOptions, bits);
    Tcl_ResetResult(interp);
    return TCL_OK;
}
