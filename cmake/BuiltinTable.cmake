# Builtin file tables: embedgen copies each file byte for byte into a
# generated C++ table. The program's table holds our scripts and images and
# the Tcl/Tk library scripts that start-up and the toolbox use; the test
# shell's table is the same with its own main script in place of
# toolbox.tcl, plus tcltest.

set(_tcl_files init.tcl tclIndex auto.tcl package.tcl tm.tcl history.tcl parray.tcl
    safe.tcl word.tcl clock.tcl)
set(_common_entries "")
foreach(f ${_tcl_files})
    list(APPEND _common_entries "${ORLITH_TCL_LIBRARY_DIR}/${f}=${TCL_SCRIPT_DIR}/${f}")
endforeach()
# Tcl's encoding tables, so that `encoding names` and every encoding (the
# system encoding of a non-UTF-8 locale among them) come from the store.
file(GLOB _encoding_files RELATIVE ${TCL_SCRIPT_DIR} ${TCL_SCRIPT_DIR}/encoding/*.enc)
list(SORT _encoding_files)
foreach(f ${_encoding_files})
    list(APPEND _common_entries "${ORLITH_TCL_LIBRARY_DIR}/${f}=${TCL_SCRIPT_DIR}/${f}")
endforeach()
get_filename_component(_msgcat_name ${TCL_MSGCAT_MODULE} NAME)
list(APPEND _common_entries "${ORLITH_TCL_LIBRARY_DIR}/tcl8/${_msgcat_name}=${TCL_MSGCAT_MODULE}")

file(GLOB _tk_files RELATIVE ${TK_SCRIPT_DIR} ${TK_SCRIPT_DIR}/*.tcl ${TK_SCRIPT_DIR}/ttk/*.tcl)
list(APPEND _tk_files tclIndex)
list(SORT _tk_files)
foreach(f ${_tk_files})
    list(APPEND _common_entries "${ORLITH_TK_LIBRARY_DIR}/${f}=${TK_SCRIPT_DIR}/${f}")
endforeach()

set(_script_dir ${CMAKE_SOURCE_DIR}/scripts)
file(GLOB _own_files RELATIVE ${_script_dir} CONFIGURE_DEPENDS
    ${_script_dir}/*.tcl ${_script_dir}/lib/*.tcl ${_script_dir}/*.gif)
list(SORT _own_files)
set(_toolbox_entries ${_common_entries})
set(_testshell_entries ${_common_entries})
foreach(f ${_own_files})
    list(APPEND _toolbox_entries "${f}=${_script_dir}/${f}")
    if(NOT f STREQUAL "toolbox.tcl")
        list(APPEND _testshell_entries "${f}=${_script_dir}/${f}")
    endif()
endforeach()
get_filename_component(_tcltest_name ${TCL_TCLTEST_MODULE} NAME)
list(APPEND _testshell_entries
    "toolbox.tcl=${CMAKE_SOURCE_DIR}/tests/script/testshell.tcl"
    "${ORLITH_TCL_LIBRARY_DIR}/tcl8/${_tcltest_name}=${TCL_TCLTEST_MODULE}")

function(orlith_builtin_table out_var table_name)
    set(manifest ${CMAKE_BINARY_DIR}/generated/${table_name}.manifest)
    set(output ${CMAKE_BINARY_DIR}/generated/${table_name}.cpp)
    set(lines "")
    set(deps "")
    foreach(entry ${ARGN})
        string(FIND "${entry}" "=" eq)
        string(SUBSTRING "${entry}" 0 ${eq} name)
        math(EXPR from "${eq} + 1")
        string(SUBSTRING "${entry}" ${from} -1 path)
        string(APPEND lines "${name}\t${path}\n")
        list(APPEND deps ${path})
    endforeach()
    file(WRITE ${manifest}.in "${lines}")
    configure_file(${manifest}.in ${manifest} COPYONLY)
    add_custom_command(OUTPUT ${output}
        COMMAND embedgen ${manifest} ${output}
        DEPENDS embedgen ${manifest} ${deps}
        COMMENT "Generating builtin file table ${table_name}")
    set(${out_var} ${output} PARENT_SCOPE)
endfunction()

# orlith's table: Tcl's library scripts without Tk's, the window's scripts
# that need no Tk, and its own of scripts/cli.
set(_cli_entries "")
foreach(entry ${_common_entries})
    if(NOT entry MATCHES "^${ORLITH_TK_LIBRARY_DIR}/")
        list(APPEND _cli_entries ${entry})
    endif()
endforeach()
foreach(f rpcTcl.tcl host.tcl wiperCore.tcl)
    list(APPEND _cli_entries "${f}=${_script_dir}/${f}")
endforeach()
file(GLOB _cli_files RELATIVE ${_script_dir} CONFIGURE_DEPENDS ${_script_dir}/cli/*.tcl)
list(SORT _cli_files)
foreach(f ${_cli_files})
    list(APPEND _cli_entries "${f}=${_script_dir}/${f}")
endforeach()

# The entries of the tables. Each executable's CMakeLists.txt makes its
# table with orlith_builtin_table: a custom command's output can only be a
# source of a target of the same folder.
set(ORLITH_TOOLBOX_ENTRIES ${_toolbox_entries})
set(ORLITH_TESTSHELL_ENTRIES ${_testshell_entries})
set(ORLITH_CLI_ENTRIES ${_cli_entries})
