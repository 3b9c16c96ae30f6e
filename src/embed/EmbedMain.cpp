/*
 * EmbedMain.cpp --
 *
 *	EmbedMain and EmbedInit: the start-up of a program built on the
 *	embedding layer.
 */

#include "embed/EmbedMain.h"

#include "embed/EmbedTcl.h"
#include "embed/Formatted.h"

#include <tk.h>

/*
 * EmbedInit --
 *	Puts the program's builtin files in front of the file system,
 *	initialises Tcl and Tk from them, runs the program's initialisation
 *	procedure and sources its main script from the builtin files.
 * Results:
 *	TCL_OK, or TCL_ERROR after the error went to Et_Bgerror.
 * Side effects:
 *	Everything the main script does.
 */
int EmbedInit(Tcl_Interp *interp, const EmbedProgram &program)
{
    if (EmbedTcl_InitTcl(interp, program, true) != TCL_OK) {
        return TCL_ERROR;
    }
    if (Tk_Init(interp) != TCL_OK) {
        return EmbedTcl_Report(interp);
    }
    Tcl_StaticPackage(interp, "Tk", Tk_Init, nullptr);
    GlobalEvalFormatted(interp, "set dir $tk_library;source $dir/tclIndex;unset dir");
    return EmbedTcl_RunProgram(interp, program);
}

/*
 * EmbedMain --
 *	Prepares the environment and the interpreter with the command line
 *	(EmbedTcl_Create), runs EmbedInit and then the final script: the main
 *	window's destruction ends the program, and the event loop runs for
 *	ever.
 * Results:
 *	0 (in practice the final script never returns).
 * Side effects:
 *	Everything the program does; the process ends in the event loop.
 */
int EmbedMain(int argc, char **argv, const EmbedProgram &program)
{
    Tcl_Interp *interp = EmbedTcl_Create(argc, argv, true);
    EmbedInit(interp, program);
    Tcl_Eval(interp, "bind . <Destroy> {+if {\"%W\" == \".\"} exit}\n"
                     "while 1 {vwait forever}");
    return 0;
}
