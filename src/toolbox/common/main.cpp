/*
 * main.cpp --
 *
 *	Program entry: refuses to start when no X display is named, then
 *	hands over to the embedding layer.
 */

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "embed/EmbedMain.h"

namespace {

/* True when DISPLAY is set and not empty, or a "-display" word (exactly
 * that, not the last word) names one on the command line. */
bool DisplayNamed(int argc, char **argv)
{
    const char *display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0') {
        return true;
    }
    for (int i = 1; i < argc - 1; i++) {
        if (std::strcmp(argv[i], "-display") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 1) {
        return 1;
    }
    if (!DisplayNamed(argc, argv)) {
        std::fputs("The DISPLAY environment variable is undefined, most likely\n"
                   "because X is not running.  If this is the case, please\n"
                   "start X and try again.\n\n",
                   stdout);
        std::exit(1);
    }
    EmbedMain(argc, argv);
    return 0;
}
