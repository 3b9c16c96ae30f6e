# Tcl/Tk 8.6, linked statically, and the folders of their library scripts.
#
# tclConfig.sh and tkConfig.sh, where they exist, name the libraries and the
# header folders: Debian has them in /usr/lib/<arch>/tcl8.6 and tk8.6,
# FreeBSD's tcl86 and tk86 packages in /usr/local/lib/tcl8.6 and tk8.6. Where
# they do not (or name nothing that exists), the usual names of both systems
# are looked for: libtcl8.6.a and libtk8.6.a with the headers in
# include/tcl8.6 (Debian), libtcl86.a and libtk86.a with the headers in
# include/tcl8.6 and include/tk8.6 (FreeBSD, under /usr/local). Every name
# found in a configuration file is checked on disk like the fallbacks.
#
# The script folders are found from the installed Tcl (tclsh's "info
# library"), never hard-coded, because embedgen copies the scripts into the
# builtin file table. A cross build, which cannot run the target's tclsh,
# takes the folders beside tclConfig.sh and tkConfig.sh (FreeBSD's layout),
# or TCL_SCRIPT_DIR and TK_SCRIPT_DIR given on the command line.

# orlith_read_tcl_config(FILE PREFIX): the assignments NAME='VALUE' of a
# tclConfig.sh or tkConfig.sh, as variables PREFIX_NAME in the caller. The
# files are shell scripts written by Tcl's configure; only plain quoted or
# unquoted assignments are read, nothing is run.
function(orlith_read_tcl_config file prefix)
    if(NOT file OR NOT EXISTS "${file}")
        return()
    endif()
    file(STRINGS "${file}" lines REGEX "^[A-Z0-9_]+=")
    # Each form in its own test: if() evaluates every MATCHES of a
    # condition, and the last one sets CMAKE_MATCH_n.
    foreach(line IN LISTS lines)
        if(line MATCHES "^([A-Z0-9_]+)='([^']*)'$")
        elseif(line MATCHES "^([A-Z0-9_]+)=\"([^\"]*)\"$")
        elseif(NOT line MATCHES "^([A-Z0-9_]+)=([A-Za-z0-9_./:,=+-]*)$")
            continue()
        endif()
        set(${prefix}_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    endforeach()
endfunction()

# orlith_flag_words(OUT FLAG TEXT): the words of TEXT that begin with FLAG
# ("-L", "-I", "-l"), without it.
function(orlith_flag_words out flag text)
    separate_arguments(words UNIX_COMMAND "${text}")
    set(result "")
    foreach(word IN LISTS words)
        if(word MATCHES "^${flag}(.+)$")
            list(APPEND result "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# The folders where the two configuration files may be: <prefix>/lib/<arch>/
# tcl8.6 and <prefix>/lib/tcl8.6 for every prefix CMake searches.
set(_tcl_config_dirs "")
set(_tk_config_dirs "")
foreach(prefix IN LISTS CMAKE_PREFIX_PATH CMAKE_SYSTEM_PREFIX_PATH)
    if(CMAKE_LIBRARY_ARCHITECTURE)
        list(APPEND _tcl_config_dirs ${prefix}/lib/${CMAKE_LIBRARY_ARCHITECTURE}/tcl8.6)
        list(APPEND _tk_config_dirs ${prefix}/lib/${CMAKE_LIBRARY_ARCHITECTURE}/tk8.6)
    endif()
    list(APPEND _tcl_config_dirs ${prefix}/lib/tcl8.6)
    list(APPEND _tk_config_dirs ${prefix}/lib/tk8.6)
endforeach()
find_file(TCL_CONFIG_SH tclConfig.sh PATHS ${_tcl_config_dirs} NO_DEFAULT_PATH)
find_file(TK_CONFIG_SH tkConfig.sh PATHS ${_tk_config_dirs} NO_DEFAULT_PATH)
orlith_read_tcl_config("${TCL_CONFIG_SH}" _tclcfg)
orlith_read_tcl_config("${TK_CONFIG_SH}" _tkcfg)

# What the configuration files name: the library (-ltcl86 -> libtcl86.a),
# its folders (-L) and the header folders (-I; Tk's X headers too).
orlith_flag_words(_tcl_name "-l" "${_tclcfg_TCL_LIB_FLAG}")
orlith_flag_words(_tcl_lib_dirs "-L" "${_tclcfg_TCL_LIB_SPEC}")
orlith_flag_words(_tcl_include_dirs "-I" "${_tclcfg_TCL_INCLUDE_SPEC}")
orlith_flag_words(_tk_name "-l" "${_tkcfg_TK_LIB_FLAG}")
orlith_flag_words(_tk_lib_dirs "-L" "${_tkcfg_TK_LIB_SPEC}")
orlith_flag_words(_tk_include_dirs "-I" "${_tkcfg_TK_INCLUDE_SPEC} ${_tkcfg_TK_XINCLUDES}")
set(_tcl_names libtcl8.6.a libtcl86.a)
set(_tk_names libtk8.6.a libtk86.a)
if(_tcl_name)
    list(PREPEND _tcl_names lib${_tcl_name}.a)
endif()
if(_tk_name)
    list(PREPEND _tk_names lib${_tk_name}.a)
endif()

find_path(TCL_INCLUDE_DIR tcl.h HINTS ${_tcl_include_dirs} PATH_SUFFIXES tcl8.6 REQUIRED)
find_path(TK_INCLUDE_DIR tk.h HINTS ${_tk_include_dirs} PATH_SUFFIXES tk8.6 tcl8.6 REQUIRED)
find_library(TCL_STATIC_LIB NAMES ${_tcl_names} HINTS ${_tcl_lib_dirs} REQUIRED)
find_library(TK_STATIC_LIB NAMES ${_tk_names} HINTS ${_tk_lib_dirs} ${_tcl_lib_dirs} REQUIRED)
find_package(X11 REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
# Tk needs these X libraries besides Xlib; FindX11 only reports them.
foreach(lib Xss Xext Xft)
    if(NOT X11_${lib}_LIB)
        message(FATAL_ERROR "The X library ${lib}, which Tk needs, was not found")
    endif()
endforeach()

# The library scripts.
if(NOT TCL_SCRIPT_DIR)
    if(CMAKE_CROSSCOMPILING)
        get_filename_component(_tcl_config_dir "${TCL_CONFIG_SH}" DIRECTORY)
        find_path(TCL_SCRIPT_DIR init.tcl PATHS ${_tcl_config_dir} NO_DEFAULT_PATH REQUIRED)
    else()
        find_program(TCLSH NAMES tclsh8.6 tclsh86 tclsh REQUIRED)
        execute_process(COMMAND ${TCLSH} OUTPUT_VARIABLE TCL_SCRIPT_DIR
            INPUT_FILE ${CMAKE_CURRENT_LIST_DIR}/info-library.tcl
            OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
endif()
get_filename_component(_tcl_script_parent ${TCL_SCRIPT_DIR} DIRECTORY)
get_filename_component(_tk_config_dir "${TK_CONFIG_SH}" DIRECTORY)
find_path(TK_SCRIPT_DIR tk.tcl
    PATHS ${_tcl_script_parent}/tk8.6 ${_tk_config_dir}
        /usr/share/tcltk/tk8.6 /usr/lib/tk8.6 /usr/share/tk8.6
    NO_DEFAULT_PATH REQUIRED)
# The msgcat and tcltest modules: Debian keeps them in tcl8/ inside the
# script folder, Tcl's own installation (FreeBSD's too) in
# <prefix>/lib/tcl8/8.5/ beside it.
file(GLOB _msgcat ${TCL_SCRIPT_DIR}/tcl8/msgcat-*.tm ${_tcl_script_parent}/tcl8/*/msgcat-*.tm)
file(GLOB _tcltest ${TCL_SCRIPT_DIR}/tcl8/tcltest-*.tm ${_tcl_script_parent}/tcl8/*/tcltest-*.tm)
if(NOT _msgcat OR NOT _tcltest)
    message(FATAL_ERROR "msgcat or tcltest module missing under ${TCL_SCRIPT_DIR}/tcl8"
        " and ${_tcl_script_parent}/tcl8")
endif()
list(GET _msgcat 0 TCL_MSGCAT_MODULE)
list(GET _tcltest 0 TCL_TCLTEST_MODULE)

# The names under which the library scripts are builtin files. They name no
# folder on disk, so a library file that is not built in can never be read
# from the machine by accident.
set(ORLITH_TCL_LIBRARY_DIR "/orlith/builtin/tcl8.6")
set(ORLITH_TK_LIBRARY_DIR "/orlith/builtin/tk8.6")

# Tcl's headers alone, for the libraries that both programs link; each
# program links the libraries last: orlith Tcl alone (tcl_static, nothing
# of Tk or X), the window Tcl with Tk and its X libraries (tcltk_static).
add_library(tcl_headers INTERFACE)
target_include_directories(tcl_headers INTERFACE ${TCL_INCLUDE_DIR})
add_library(tcl_static INTERFACE)
target_link_libraries(tcl_static INTERFACE tcl_headers
    ${TCL_STATIC_LIB} ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} m)
add_library(tcltk_static INTERFACE)
target_include_directories(tcltk_static INTERFACE ${TCL_INCLUDE_DIR} ${TK_INCLUDE_DIR} ${X11_INCLUDE_DIR})

# Tcl's private headers, which give `source` the interpreter's record of the
# script being sourced (as Tcl's own `source` uses it). Only that one source
# file sees them: they hold a regex.h of Tcl's own that would stand in for
# the system's in every other file. Debian has them in tcl-private/ of the
# header folder (tclConfig.sh's TCL_SRC_DIR), FreeBSD in generic/ and unix/
# of it.
find_path(TCL_PRIVATE_INCLUDE_DIR tclInt.h
    PATHS ${_tclcfg_TCL_SRC_DIR}/generic ${TCL_INCLUDE_DIR}/tcl-private/generic
        ${TCL_INCLUDE_DIR}/generic
    NO_DEFAULT_PATH REQUIRED)
get_filename_component(_tcl_private_root ${TCL_PRIVATE_INCLUDE_DIR} DIRECTORY)
set(TCL_PRIVATE_INCLUDE_DIRS ${TCL_PRIVATE_INCLUDE_DIR} ${_tcl_private_root}/unix)
# Tk's private headers, for Tk's display record (its comm window) in the
# one file that refuses sent commands; found as Tcl's are.
find_path(TK_PRIVATE_INCLUDE_DIR tkInt.h
    PATHS ${_tkcfg_TK_SRC_DIR}/generic ${TK_INCLUDE_DIR}/tk-private/generic
        ${TK_INCLUDE_DIR}/generic
    NO_DEFAULT_PATH REQUIRED)
get_filename_component(_tk_private_root ${TK_PRIVATE_INCLUDE_DIR} DIRECTORY)
set(TK_PRIVATE_INCLUDE_DIRS ${TK_PRIVATE_INCLUDE_DIR} ${_tk_private_root}/unix)
target_link_libraries(tcltk_static INTERFACE
    ${TK_STATIC_LIB} ${TCL_STATIC_LIB}
    ${X11_X11_LIB} ${X11_Xss_LIB} ${X11_Xext_LIB} ${X11_Xft_LIB}
    Fontconfig::Fontconfig Freetype::Freetype ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} m)

message(STATUS "Tcl: ${TCL_STATIC_LIB}, headers ${TCL_INCLUDE_DIR}, scripts ${TCL_SCRIPT_DIR}"
    " (configuration: ${TCL_CONFIG_SH})")
message(STATUS "Tk: ${TK_STATIC_LIB}, headers ${TK_INCLUDE_DIR}, scripts ${TK_SCRIPT_DIR}"
    " (configuration: ${TK_CONFIG_SH})")
