/*
 * CommandLine.cpp --
 *
 *	--help, --version and the usage text (CommandLine.h).
 */

#include "toolbox/app/CommandLine.h"

#include <cstdio>
#include <cstring>

#include "version/ToolboxVersion.h"

namespace {

/* What --help prints after the usage lines. */
constexpr const char OPTIONS_TEXT[] =
    "\n"
    "  --iconify    iconify the window once it is built\n"
    "  --minimize   start with the icon-sized window\n"
    "  --help       print this help and end\n"
    "  --version    print the version and end\n"
    "\n"
    "Tk's options come first: -display DISPLAY, -geometry GEOMETRY, -name NAME,\n"
    "-colormap, -visual, -sync, -use WINDOW, and -- to end them; -help lists them.\n"
    "Without -display the display is the one named by DISPLAY.\n";

} // namespace

/*
 * CommandLine_Usage --
 *	The usage text of the toolbox.
 * Results:
 *	Two lines, each ending in a newline, with program as invoked.
 */
std::string CommandLine_Usage(std::string_view program)
{
    std::string name(program);
    return "usage: " + name + " [Tk option ...] [--iconify] [--minimize]\n" + "       " + name +
           " --help | --version\n";
}

/*
 * CommandLine_AnswerInformation --
 *	Looks for the words --help and --version among the arguments; the
 *	first of them is answered: the usage text with the options, or the
 *	line "NAME VERSION (BUILD)", on standard output. Nothing else on the
 *	command line counts then, so that neither needs a display or a host.
 * Results:
 *	True when it printed one of them (the program ends with status 0),
 *	false when no word asked.
 * Side effects:
 *	Writes to standard output.
 */
bool CommandLine_AnswerInformation(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(CommandLine_Usage(argv[0]).c_str(), stdout);
            std::fputs(OPTIONS_TEXT, stdout);
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%.*s\n", static_cast<int>(TOOLBOX_VERSION_LINE.size()),
                        TOOLBOX_VERSION_LINE.data());
        } else {
            continue;
        }
        std::fflush(stdout);
        return true;
    }
    return false;
}
