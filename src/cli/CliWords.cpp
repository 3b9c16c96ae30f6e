/*
 * CliWords.cpp --
 *
 *	orlith's words and the answers that need no host (CliWords.h).
 */

#include "cli/CliWords.h"

#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "version/ToolboxVersion.h"

namespace {

using Arguments = std::span<char *const>;

/* Whether the arguments after a word fit it; false sets why. */
using ArgumentCheck = bool (*)(Arguments args, const char *&why);

// One row of the command table. The name is matched against the first argument, the synopsis
// follows the program's name in usage lines, and check decides whether the arguments after the
// word are accepted before the word may run.
struct Word {
    const char *name;
    const char *synopsis;
    const char *help;
    ArgumentCheck check;
};

bool IsOption(std::string_view arg)
{
    // A lone "-" has size 1 and so counts as an ordinary argument; "-x" and "--x" are options.
    return arg.size() > 1 && arg[0] == '-';
}

/* A word that takes exactly count arguments, none of them an option. */
template <size_t count> bool Exactly(Arguments args, const char *&why)
{
    if (args.size() != count) {
        why = count == 0 ? "takes no arguments" : "takes another number of arguments";
        return false;
    }
    return true;
}

bool JsonOnly(Arguments args, const char *&why)
{
    // The size is tested first, so args[0] is read only when it exists. A repeated "--json --json"
    // is refused by the count.
    if (args.size() > 1 || (args.size() == 1 && std::string_view(args[0]) != "--json")) {
        why = "takes only --json";
        return false;
    }
    return true;
}

bool OnOff(Arguments args, const char *&why)
{
    // Must come first: it guarantees that args[1] exists, and it sets why itself on failure. The
    // option's name in args[0] is not looked at here, so "option foo on" passes this check.
    if (!Exactly<2>(args, why)) {
        return false;
    }
    std::string_view value = args[1];
    if (value != "on" && value != "off") {
        why = "sets an option on or off";
        return false;
    }
    return true;
}

/* shrink --list [--json], or shrink [--yes] [--] [MOUNTPOINT...]. */
bool ShrinkArguments(Arguments args, const char *&why)
{
    // The loop only notes what was seen, and the combinations are judged after it, so the order of
    // the options does not matter.
    bool list = false, json = false, yes = false, points = false, ended = false;
    for (std::string_view arg : args) {
        // Only the first "--" is swallowed. Everything after it is a mount point, so "shrink --
        // --list" sets points and leaves list false.
        if (!ended && arg == "--") {
            ended = true;
        } else if (!ended && arg == "--list") {
            list = true;
        } else if (!ended && arg == "--json") {
            json = true;
        } else if (!ended && arg == "--yes") {
            // Has to stay below the known options, which IsOption would match as well.
            yes = true;
        } else if (!ended && IsOption(arg)) {
            why = "has no such option";
            return false;
        } else {
            points = true;
        }
    }
    // With --list, both --yes and mount points are refused; without it, --json is. So "--list
    // --json" and a bare "shrink" pass, while "--list --yes" and "--json" alone fail.
    if (list ? (yes || points) : json) {
        why = "takes --json with --list only, and mount points or --yes without it";
        return false;
    }
    return true;
}

bool HelpArguments(Arguments args, const char *&why)
{
    if (args.size() > 1) {
        why = "takes at most one command";
        return false;
    }
    return true;
}

// The order here is the order in which PrintHelp lists the commands. A synopsis is only text: when
// it changes, the check beside it has to be changed to match.
const Word words[] = {
    {"status", "status",
     "Whether this is a virtual machine, the host interface's version and\n"
     "this program's version.",
     Exactly<0>},
    {"devices", "devices [--json]",
     "The virtual machine's removable devices, one a line: id, name, and\n"
     "connected or not.",
     JsonOnly},
    {"connect", "connect DEVICE",
     "Connects a removable device, named by its id or its name, to the\n"
     "virtual machine.",
     Exactly<1>},
    {"disconnect", "disconnect DEVICE",
     "Disconnects a removable device, named by its id or its name.", Exactly<1>},
    {"options", "options [--json]",
     "The host's input options, each on or off: autograb, autorelease,\n"
     "autoscroll, copypaste, autoraise, hidecursor, synctime.",
     JsonOnly},
    {"option", "option NAME on|off", "Switches one of the host's input options on or off.", OnOff},
    {"shrink", "shrink --list [--json] | shrink [--yes] [MOUNTPOINT...]",
     "--list: every mounted file system with its type, and whether it can be\n"
     "prepared for shrinking or why not.\n"
     "Otherwise: asks the host whether its disks can be shrunk, fills the free\n"
     "space of the named partitions (every supported one when none is named)\n"
     "with zeros, then asks \"Shrink the virtual disk now? [y/N]\" (not with\n"
     "--yes) and asks the host to shrink. Ctrl-C cancels; the space comes back.",
     ShrinkArguments},
    {"rpc", "rpc TEXT", "Sends one request to the host and prints its reply.", Exactly<1>},
    {"help", "help [COMMAND]", "This help, or a command's.", HelpArguments},
};

const Word *FindWord(std::string_view name)
{
    // Names match whole and case-sensitively, so "dev" does not find "devices". The result points
    // into the static table and stays valid for the whole run.
    for (const Word &word : words) {
        if (name == word.name) {
            return &word;
        }
    }
    return nullptr;
}

void PrintUsage(FILE *out, const char *program)
{
    std::fprintf(out, "usage: %s COMMAND [ARGUMENT...]\n       %s --help | --version\n", program,
                 program);
}

void PrintHelp(const char *program)
{
    PrintUsage(stdout, program);
    std::fputs("\nThe toolbox's jobs from a terminal. Commands:\n", stdout);
    for (const Word &word : words) {
        std::printf("  %s\n", word.synopsis);
    }
    std::printf("\n%s COMMAND --help tells more of a command.\n"
                "Exit status: 0 done, 1 failed (the reason on standard error), 2 usage.\n",
                program);
}

void PrintWordHelp(const char *program, const Word &word)
{
    std::printf("usage: %s %s\n\n%s\n", program, word.synopsis, word.help);
}

/* A usage error: what is wrong, then the word's synopsis (or, for no
 * word, the program's usage). */
int UsageError(const char *program, const Word *word, const char *format, const char *what,
               const char *why = "")
{
    std::fprintf(stderr, "%s: ", program);
    // Both what and why are always passed, so a format needs two %s in that order. The
    // unknown-command format ends in a second %s that takes the empty default of why.
    std::fprintf(stderr, format, what, why);
    std::fputc('\n', stderr);
    if (word != nullptr) {
        std::fprintf(stderr, "usage: %s %s\n", program, word->synopsis);
    } else {
        PrintUsage(stderr, program);
    }
    return CLI_USAGE;
}

} // namespace

/*
 * CliWords_Answer --
 *	Answers --help, --version, help [COMMAND] and COMMAND --help on
 *	standard output, and a missing or unknown word or arguments that do
 *	not fit the word on standard error.
 * Results:
 *	CLI_DONE or CLI_USAGE when answered, -1 when the word is to run.
 * Side effects:
 *	Writes to standard output or standard error.
 */
int CliWords_Answer(int argc, char **argv)
{
    const char *program = "orlith";
    // Everything below relies on this test: argv[1] exists, and argc - 2 cannot go negative when
    // the span is made.
    if (argc < 2) {
        std::fprintf(stderr, "%s: no command given\n", program);
        PrintUsage(stderr, program);
        return CLI_USAGE;
    }
    std::string_view first = argv[1];
    // This and --version are not in the table, so they must be answered before FindWord would call
    // them unknown. Further arguments are ignored.
    if (first == "--help") {
        PrintHelp(program);
        return CLI_DONE;
    }
    if (first == "--version") {
        // The precision limits the output to the line's own size, so no terminating null is
        // needed.
        std::printf("%.*s\n", static_cast<int>(TOOLBOX_VERSION_LINE.size()),
                    TOOLBOX_VERSION_LINE.data());
        return CLI_DONE;
    }
    const Word *word = FindWord(first);
    if (word == nullptr) {
        return UsageError(program, nullptr, "unknown command \"%s\"%s", argv[1]);
    }
    Arguments args(argv + 2, static_cast<size_t>(argc - 2));
    // Runs before the word's check; otherwise "connect --help" would pass as a device of that
    // name. The search stops at "--", so "shrink -- --help" names a mount point.
    for (std::string_view arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg == "--help") {
            PrintWordHelp(program, *word);
            return CLI_DONE;
        }
    }
    const char *why = "";
    if (!word->check(args, why)) {
        return UsageError(program, word, "%s %s", word->name, why);
    }
    // The one word answered here after its check, which has already limited it to one argument;
    // args[0] is therefore the only command asked about.
    if (first == "help") {
        if (args.empty()) {
            PrintHelp(program);
            return CLI_DONE;
        }
        const Word *asked = FindWord(args[0]);
        if (asked == nullptr) {
            return UsageError(program, nullptr, "unknown command \"%s\"%s", args[0]);
        }
        PrintWordHelp(program, *asked);
        return CLI_DONE;
    }
    // Reached only by a known word other than help whose arguments passed its check.
    return -1;
}
