# The asset bundle, made once per set of generator inputs and kept outside every clone, the way the compiler cache
# keeps objects: a clone in another folder with the same generator copies the bundle instead of running Blender and
# the audio tools again. The bundle check (bundle_tests) still reads the copy, against the committed manifest.
#
#   cmake -DINPUTS=<file listing the generator's files> -DSOURCE=<tools/assets> -DOUTPUT=<bundle folder>
#         -DPYTHON=<python3> [-DCACHE=<folder>|OFF] -P BundleCache.cmake
#
# The key is the SHA-256 of every input file (path and content) and of the installed versions of the Debian packages
# the generator runs. The cache is CACHE (the build's ZARVANE_BUNDLE_CACHE), else $ZARVANE_BUNDLE_CACHE, else
# zarvane-bundle in $XDG_CACHE_HOME or ~/.cache; it keeps the four bundles used last. With CACHE=OFF, or a cache folder
# that cannot be made (an unwritable home), the bundle is generated in the build alone.
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${INPUTS}" inputs)
set(key_text "")
foreach(input IN LISTS inputs)
    file(SHA256 "${input}" digest)
    file(RELATIVE_PATH relative "${SOURCE}" "${input}")
    string(APPEND key_text "${digest}  ${relative}\n")
endforeach()
execute_process(
        COMMAND dpkg-query -W blender sox lame fluidsynth timgm6mb-soundfont python3 python3-numpy python3-pil
                fonts-nanum
        OUTPUT_VARIABLE versions ERROR_QUIET)
string(APPEND key_text "${versions}")
string(SHA256 key "${key_text}")

if(DEFINED CACHE AND NOT CACHE STREQUAL "")
    set(cache "${CACHE}")
elseif(DEFINED ENV{ZARVANE_BUNDLE_CACHE} AND NOT "$ENV{ZARVANE_BUNDLE_CACHE}" STREQUAL "")
    set(cache "$ENV{ZARVANE_BUNDLE_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(cache "$ENV{XDG_CACHE_HOME}/zarvane-bundle")
else()
    set(cache "$ENV{HOME}/.cache/zarvane-bundle")
endif()
set(entry "${cache}/${key}")

file(REMOVE_RECURSE "${OUTPUT}")
if(NOT cache STREQUAL "OFF")
    execute_process(COMMAND mkdir -p "${cache}" RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
    if(NOT made EQUAL 0)
        message(STATUS "Asset bundle cache ${cache} cannot be made: the bundle is generated in the build alone")
        set(cache OFF)
    endif()
endif()
if(cache STREQUAL "OFF")
    execute_process(COMMAND "${PYTHON}" -B "${SOURCE}/build.py" "${OUTPUT}" --jobs 2 COMMAND_ERROR_IS_FATAL ANY)
elseif(EXISTS "${entry}/MANIFEST")
    message(STATUS "Asset bundle ${key} from the cache ${cache}")
    execute_process(COMMAND cp -a "${entry}" "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
    # Newest first when the cache is trimmed (a cache shared read-only stays as it is).
    execute_process(COMMAND touch "${entry}/MANIFEST" OUTPUT_QUIET ERROR_QUIET)
else()
    message(STATUS "Asset bundle ${key} not in the cache ${cache}: generating it")
    execute_process(COMMAND "${PYTHON}" -B "${SOURCE}/build.py" "${OUTPUT}" --jobs 2 COMMAND_ERROR_IS_FATAL ANY)
    # Stored under a private name first and renamed, so a reader never sees half a bundle.
    string(RANDOM LENGTH 8 suffix)
    execute_process(COMMAND cp -a "${OUTPUT}" "${entry}.${suffix}" RESULT_VARIABLE copied)
    if(copied EQUAL 0 AND NOT EXISTS "${entry}")
        file(RENAME "${entry}.${suffix}" "${entry}" RESULT renamed)
    endif()
    file(REMOVE_RECURSE "${entry}.${suffix}")
    if(NOT copied EQUAL 0)
        message(STATUS "Asset bundle not stored in the cache ${cache}: it cannot be written")
    endif()
    # The oldest bundles go (only from a cache this build could write to).
    file(GLOB entries LIST_DIRECTORIES true "${cache}/*")
    if(NOT copied EQUAL 0)
        set(entries "")
    endif()
    set(dated "")
    foreach(e IN LISTS entries)
        if(EXISTS "${e}/MANIFEST")
            file(TIMESTAMP "${e}/MANIFEST" stamp "%s")
            list(APPEND dated "${stamp} ${e}")
        endif()
    endforeach()
    list(SORT dated COMPARE NATURAL ORDER DESCENDING)
    list(LENGTH dated count)
    if(count GREATER 4)
        list(SUBLIST dated 4 -1 old)
        foreach(line IN LISTS old)
            string(REGEX REPLACE "^[0-9]+ " "" e "${line}")
            file(REMOVE_RECURSE "${e}")
        endforeach()
    endif()
endif()
# Newer than the inputs of a fresh clone, so the build takes the bundle as up to date.
file(TOUCH "${OUTPUT}/MANIFEST")
