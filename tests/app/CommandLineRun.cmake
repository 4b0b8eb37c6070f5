# The game's command line, run as a user runs it, with no display: --help and --version answer and end with status
# 0; an unknown option or a stray argument ends with status 2 and one line on standard error, before any window (with
# no display a window could not open: the game would end with status 1 instead).
# Run by CTest: cmake -DPROGRAM=<build>/zarvane -DVERSION=<project version> -P CommandLineRun.cmake
function(run)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${PROGRAM} ${ARGN}
            RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
    set(status "${status}" PARENT_SCOPE)
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(help --help -h)
    run(${help})
    if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "^Usage: zarvane \\[OPTION\\]\\.\\.\\.\n")
        string(APPEND faults "${help}: status ${status}, stderr \"${err}\", stdout \"${out}\"\n")
    endif()
    # What it is, its options, what it reads and where the preferences go.
    foreach(part "3D exploration game" "--version" "ZARVANE_SETTINGS=FILE" "ZARVANE_ASSETS=DIR"
            "ZARVANE_SERVER_URL=URL" "ZARVANE_CA_BUNDLE=FILE" "ZARVANE_PREFERENCES=FILE"
            "$XDG_CONFIG_HOME/zarvane/preferences.json")
        string(FIND "${out}" "${part}" at)
        if(at EQUAL -1)
            string(APPEND faults "${help}: no \"${part}\" in the help\n")
        endif()
    endforeach()
endforeach()

run(--version)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "zarvane ${VERSION}\n")
    string(APPEND faults "--version: status ${status}, stderr \"${err}\", stdout \"${out}\"\n")
endif()

foreach(row "--bogus|unknown option \"--bogus\"" "-q|unknown option \"-q\"" "play|unexpected argument \"play\""
        "--help=1|option \"--help\" takes no argument")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 arg)
    list(GET row 1 said)
    run(${arg})
    if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err STREQUAL "zarvane: ${said}; see \"zarvane --help\"\n")
        string(APPEND faults "${arg}: status ${status}, stdout \"${out}\", stderr \"${err}\"\n")
    endif()
endforeach()

if(faults)
    message(FATAL_ERROR "${faults}")
endif()
