# The installed game: `cmake --install --strip` staged with DESTDIR into a scratch folder outside the build, the layout
# checked file by file, no installed file naming the build's or the checkout's folder, then the staged tree moved
# elsewhere as a whole and the installed program run from there under a virtual X server for a few seconds, ended as a
# window close would (SIGTERM). Where the system lets the test hide folders (a private mount namespace), the build and
# the checkout are hidden from the program while it runs. It must quit cleanly, having opened the installed GL plugin.
# Run by CTest: cmake -DBUILD=<build> -DSOURCE=<checkout> -DBINDIR=.. -DPLUGINDIR=.. -DDATADIR=.. -DDOCDIR=..
#                     -DMANDIR=.. -P InstallTest.cmake
set(prefix /opt/zarvane-test)
string(RANDOM LENGTH 8 suffix)
set(scratch /tmp/zarvane-install-test-${suffix})
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${scratch}/stage
        ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} --strip
        RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${scratch})
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(root ${scratch}/stage${prefix})
set(faults "")

# Every file outside the bundle, and nothing else.
set(expected
        ${BINDIR}/zarvane
        ${PLUGINDIR}/libkestovan_gl_plugin.so
        ${DOCDIR}/LICENSE ${DOCDIR}/THIRD-PARTY.md ${DOCDIR}/README.md ${DOCDIR}/GPL-2.0.txt
        ${DATADIR}/applications/zarvane.desktop
        ${DATADIR}/icons/hicolor/48x48/apps/zarvane.png
        ${DATADIR}/icons/hicolor/128x128/apps/zarvane.png
        ${DATADIR}/icons/hicolor/256x256/apps/zarvane.png
        ${MANDIR}/man6/zarvane.6)
set(bundle ${root}/${DATADIR}/zarvane)
if(EXISTS ${BUILD}/bundle/MANIFEST)
    list(APPEND expected ${DOCDIR}/LICENSE-NanumFonts.txt)
    foreach(file MANIFEST assets/config.json assets/fonts/NanumMyeongjo.ttf)
        if(NOT EXISTS ${bundle}/${file})
            string(APPEND faults "the bundle's ${file} is not installed in ${DATADIR}/zarvane\n")
        endif()
    endforeach()
    # The generator's logs and bookkeeping stay in the build.
    file(GLOB_RECURSE stray RELATIVE ${bundle} ${bundle}/logs/* ${bundle}/.zarvane-bundle ${bundle}/*.log)
    if(stray)
        string(APPEND faults "the generator's files are installed: ${stray}\n")
    endif()
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
list(FILTER installed EXCLUDE REGEX "^${DATADIR}/zarvane/")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
    string(APPEND faults "installed:\n  ${installed}\nexpected:\n  ${expected}\n")
endif()
if(IS_SYMLINK ${root}/${BINDIR}/zarvane)
    string(APPEND faults "${BINDIR}/zarvane is a link, not the program\n")
endif()

file(READ ${root}/${DATADIR}/applications/zarvane.desktop desktop)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=zarvane" "Icon=zarvane" "Categories=Game;")
    string(FIND "${desktop}" "${line}" at)
    if(at EQUAL -1)
        string(APPEND faults "the desktop entry has no \"${line}\"\n")
    endif()
endforeach()
file(READ ${root}/${DATADIR}/icons/hicolor/256x256/apps/zarvane.png png LIMIT 24 HEX)
# The PNG signature, then the header chunk with a width and height of 256.
if(NOT png MATCHES "^89504e470d0a1a0a0000000d4948445200000100" OR NOT png MATCHES "00000100$")
    string(APPEND faults "the 256x256 icon is not a 256 x 256 PNG: ${png}\n")
endif()
file(READ ${root}/${MANDIR}/man6/zarvane.6 manual)
if(NOT manual MATCHES "^\\.TH ZARVANE 6 \"\" \"Zarvane [0-9]+\\.[0-9]+\\.[0-9]+\"")
    string(APPEND faults "the manual page's header is wrong\n")
endif()

# No installed file names a folder of the build machine (the build's, the checkout's).
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" build_pattern "${BUILD}")
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" source_pattern "${SOURCE}")
file(GLOB_RECURSE all LIST_DIRECTORIES false ${root}/*)
foreach(file IN LISTS all)
    file(STRINGS ${file} named REGEX "${build_pattern}|${source_pattern}")
    if(named)
        list(GET named 0 first)
        string(APPEND faults "${file} names a folder of the build machine: ${first}\n")
    endif()
endforeach()

if(faults)
    file(REMOVE_RECURSE ${scratch})
    message(FATAL_ERROR "${faults}")
endif()

find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN)
    file(REMOVE_RECURSE ${scratch})
    message("SKIPPED: no xvfb-run to run the installed game")
    return()
endif()
# The staged tree moves as a whole: the program finds its plugin and bundle from its own folder.
set(moved ${scratch}/elsewhere)
file(RENAME ${root} ${moved})
# The build and the checkout hidden under empty folders, where the system allows a private mount namespace.
set(hide "")
find_program(UNSHARE unshare)
if(UNSHARE)
    execute_process(COMMAND ${UNSHARE} -rm true RESULT_VARIABLE private OUTPUT_QUIET ERROR_QUIET)
    if(private EQUAL 0)
        set(hide ${UNSHARE} -rm sh -c
                # Lines, not semicolons, which would split the list.
                "for d in \"$0\" \"$1\"\ndo\n[ -d \"$d\" ] && { mount -t tmpfs none \"$d\" || exit 97 \n}\ndone\nshift\nexec \"$@\""
                ${BUILD} ${SOURCE})
    else()
        message("the build stays visible to the installed game (no private mount namespace); no installed file names it")
    endif()
endif()
execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=ZARVANE_ASSETS --unset=ZARVANE_SETTINGS --unset=ZARVANE_BUNDLE_DIR
                ZARVANE_PREFERENCES=${scratch}/preferences.json
                LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null LD_DEBUG=files
                # The point here is where things are found; leaks are the window tests' to check (the
                # desktop's own libraries keep blocks at exit that a bare run cannot tell apart).
                ASAN_OPTIONS=detect_leaks=0
                ${hide} ${XVFB_RUN} -a -s "-screen 0 1440x900x24"
                # Ended once it has opened its GL plugin (its window is up), not after a fixed time that a
                # busy machine may not give it; the 120 s only stop a hang.
                sh -c "${moved}/${BINDIR}/zarvane & game=$!; i=0; while [ $i -lt 240 ] && ! grep -q libkestovan_gl_plugin /proc/$game/maps 2>/dev/null; do sleep 0.5; i=$((i + 1)); done; sleep 1; kill -TERM $game; wait $game"
        WORKING_DIRECTORY ${scratch}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
file(REMOVE_RECURSE ${scratch})
string(REGEX REPLACE "[^\n]*(file=|calling|find library|search path|trying file|initialize program|transferring control)[^\n]*\n" "" shown "${err}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed game ended with ${status}\n${out}\n${shown}")
endif()
# The splash page reads its pictures from the bundle: a missing one is a line on the console.
if(EXISTS ${BUILD}/bundle/MANIFEST AND out MATCHES "Unable to load asset[^\n]*")
    message(FATAL_ERROR "the installed game did not read its installed bundle: ${CMAKE_MATCH_0}")
endif()
string(FIND "${err}" "file=${moved}/${PLUGINDIR}/libkestovan_gl_plugin.so" opened)
if(opened EQUAL -1)
    string(REGEX MATCH "file=[^ ]*libkestovan_gl_plugin.so" other "${err}")
    message(FATAL_ERROR "the installed game did not open its installed GL plugin (${other})\n${out}\n${shown}")
endif()
