# Tcl/Tk 8.6, linked statically, and the folders of their library scripts.
# The script folders are found from the installed Tcl (tclsh's "info
# library"), never hard-coded, because embedgen copies the scripts into the
# builtin file table.

find_path(TCL_INCLUDE_DIR tcl.h PATH_SUFFIXES tcl8.6 REQUIRED)
find_path(TK_INCLUDE_DIR tk.h PATH_SUFFIXES tcl8.6 tk8.6 REQUIRED)
find_library(TCL_STATIC_LIB NAMES libtcl8.6.a REQUIRED)
find_library(TK_STATIC_LIB NAMES libtk8.6.a REQUIRED)
find_program(TCLSH NAMES tclsh8.6 tclsh REQUIRED)
find_package(X11 REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

execute_process(COMMAND ${TCLSH} OUTPUT_VARIABLE TCL_SCRIPT_DIR
    INPUT_FILE ${CMAKE_CURRENT_LIST_DIR}/info-library.tcl
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(_tcl_script_parent ${TCL_SCRIPT_DIR} DIRECTORY)
find_path(TK_SCRIPT_DIR tk.tcl
    PATHS ${_tcl_script_parent}/tk8.6 /usr/share/tcltk/tk8.6 /usr/lib/tk8.6 /usr/share/tk8.6
    NO_DEFAULT_PATH REQUIRED)
file(GLOB _msgcat ${TCL_SCRIPT_DIR}/tcl8/msgcat-*.tm)
file(GLOB _tcltest ${TCL_SCRIPT_DIR}/tcl8/tcltest-*.tm)
if(NOT _msgcat OR NOT _tcltest)
    message(FATAL_ERROR "msgcat or tcltest module missing under ${TCL_SCRIPT_DIR}/tcl8")
endif()
list(GET _msgcat 0 TCL_MSGCAT_MODULE)
list(GET _tcltest 0 TCL_TCLTEST_MODULE)

# The names under which the library scripts are builtin files. They name no
# folder on disk, so a library file that is not built in can never be read
# from the machine by accident.
set(ORLITH_TCL_LIBRARY_DIR "/orlith/builtin/tcl8.6")
set(ORLITH_TK_LIBRARY_DIR "/orlith/builtin/tk8.6")

add_library(tcltk_static INTERFACE)
target_include_directories(tcltk_static INTERFACE ${TCL_INCLUDE_DIR} ${TK_INCLUDE_DIR} ${X11_INCLUDE_DIR})

# Tcl's private headers, which give `source` the interpreter's record of the
# script being sourced (as Tcl's own `source` uses it). Only that one source
# file sees them: they hold a regex.h of Tcl's own that would stand in for
# the system's in every other file.
find_path(TCL_PRIVATE_INCLUDE_DIR tclInt.h PATHS ${TCL_INCLUDE_DIR}/tcl-private/generic REQUIRED)
get_filename_component(_tcl_private_root ${TCL_PRIVATE_INCLUDE_DIR} DIRECTORY)
set(TCL_PRIVATE_INCLUDE_DIRS ${TCL_PRIVATE_INCLUDE_DIR} ${_tcl_private_root}/unix)
# Tk's private headers, for Tk's display record (its comm window) in the
# one file that refuses sent commands.
find_path(TK_PRIVATE_INCLUDE_DIR tkInt.h PATHS ${TK_INCLUDE_DIR}/tk-private/generic REQUIRED)
get_filename_component(_tk_private_root ${TK_PRIVATE_INCLUDE_DIR} DIRECTORY)
set(TK_PRIVATE_INCLUDE_DIRS ${TK_PRIVATE_INCLUDE_DIR} ${_tk_private_root}/unix)
target_link_libraries(tcltk_static INTERFACE
    ${TK_STATIC_LIB} ${TCL_STATIC_LIB}
    ${X11_X11_LIB} ${X11_Xss_LIB} ${X11_Xext_LIB} ${X11_Xft_LIB}
    Fontconfig::Fontconfig Freetype::Freetype ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} m)
