/*
 * OptionCommands.cpp --
 *
 *	getGUIState and setGUIState.
 */

#include "toolbox/commands/OptionCommands.h"

#include <cstring>

#include "host/HostCall.h"
#include "toolbox/commands/CommandArgs.h"

namespace {

struct OptionWord {
    const char *word;
    uint32_t bit;
};

/* The words getGUIState reports, in the order it reports them. */
const OptionWord reportedOptions[] = {
    {"autograb", 0x001},   {"autorelease", 0x002}, {"autoscroll", 0x004},  {"copypaste", 0x010},
    {"synctime", 0x400},   {"autoraise", 0x008},   {"noautoraise", 0x200}, {"hidecursor", 0x020},
    {"fullscreen", 0x040}, {"discuropt", 0x800},
};

/* The words setGUIState accepts. */
const OptionWord requestedOptions[] = {
    {"autograb", 0x001},  {"autorelease", 0x002},  {"autoscroll", 0x004},
    {"copypaste", 0x010}, {"autoraise", 0x008},    {"hidecursor", 0x020},
    {"synctime", 0x400},  {"tofullscreen", 0x080}, {"towindow", 0x100},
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
