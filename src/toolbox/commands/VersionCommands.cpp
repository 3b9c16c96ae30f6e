/*
 * VersionCommands.cpp --
 *
 *	about.
 */

#include "toolbox/commands/VersionCommands.h"

#include <string_view>

#include "toolbox/scripting/CommandArgs.h"
#include "version/ToolboxVersion.h"

/*
 * AboutCmd --
 *	about: the build part of the version text, from "build" up to the
 *	next "$" ("build-1769 "), or the whole text when it has none.
 * Results:
 *	TCL_OK with that text; an error with an empty message when given any
 *	argument.
 */
int AboutCmd(ClientData, Tcl_Interp *interp, int argc, const char *[])
{
    if (argc != 1) {
        return FailQuietly(interp);
    }
    std::string_view result = TOOLBOX_VERSION_TEXT;
    size_t build = result.find("build");
    if (build != std::string_view::npos) {
        size_t dollar = result.find('$', build);
        if (dollar != std::string_view::npos) {
            result = result.substr(build, dollar - build);
        }
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(result.data(), static_cast<int>(result.size())));
    return TCL_OK;
}
