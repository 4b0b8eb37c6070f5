# The installed game: installs the build into a fresh prefix, checks the layout, then runs the installed program
# from there under a virtual X server for a few seconds and ends it as a window close would (SIGTERM). The
# program must quit cleanly, and the GL plugin it opened must be the installed one, not the build's.
# Run by CTest: cmake -DBUILD=<build> -DPREFIX=<scratch> -P InstallTest.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE status
        OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(dir ${PREFIX}/lib/zarvane)
foreach(file ${dir}/zarvane ${dir}/libkestovan_gl_plugin.so)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
if(NOT IS_SYMLINK ${PREFIX}/bin/zarvane)
    message(FATAL_ERROR "no link ${PREFIX}/bin/zarvane to the program")
endif()
if(EXISTS ${BUILD}/bundle AND NOT IS_DIRECTORY ${dir}/bundle)
    message(FATAL_ERROR "the build's bundle is not installed")
endif()

find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN)
    message("SKIPPED: no xvfb-run to run the installed game")
    return()
endif()
# The bundle beside the program when it was installed, else the build's, else none (the splash page still runs).
set(assets ${dir}/bundle)
if(NOT IS_DIRECTORY ${assets})
    set(assets ${BUILD}/bundle)
endif()
# From a folder outside the build, so nothing is found relative to the working directory.
execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ZARVANE_ASSETS=${assets} ZARVANE_PREFERENCES=${PREFIX}/preferences.json
                LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null LD_DEBUG=files
                # The point here is where things are found; leaks are the window tests' to check (the
                # desktop's own libraries keep blocks at exit that a bare run cannot tell apart).
                ASAN_OPTIONS=detect_leaks=0
                ${XVFB_RUN} -a -s "-screen 0 1440x900x24"
                sh -c "${PREFIX}/bin/zarvane & game=$!; sleep 6; kill -TERM $game; wait $game"
        WORKING_DIRECTORY ${PREFIX}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0)
    string(REGEX REPLACE "[^\n]*(file=|calling|find library|search path|trying file|initialize program|transferring control)[^\n]*\n" "" shown "${err}")
    message(FATAL_ERROR "the installed game ended with ${status}\n${out}\n${shown}")
endif()
string(FIND "${err}" "file=${dir}/libkestovan_gl_plugin.so" installed)
string(REGEX MATCH "file=[^ ]*/src/gl/libkestovan_gl_plugin.so" fromBuild "${err}")
if(fromBuild)
    message(FATAL_ERROR "the installed game opened the build's plugin: ${fromBuild}")
endif()
if(installed EQUAL -1)
    message("the installed game ran without opening the GL plugin in its first seconds")
endif()
