# zarvane_library(NAME DIRS dir... DEPS lib...)
# One static library per subsystem, built from every .cpp below its folders.
function(zarvane_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        # A subsystem with headers only (or none yet) still takes its place in the layer order.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# zarvane_test(NAME DIRS dir... DEPS lib...)
# One test program per library; ctest runs each program as one test.
function(zarvane_test name)
    cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
endfunction()

# zarvane_gl_test(NAME DIRS dir... DEPS lib...)
# A test program that draws with GL: headless on Mesa's software rasteriser, one context per program.
# Renderer programs list tests/lib3d/renderers/support among their DIRS for the render harness, which
# finds its reference images and writes its failure images where the definitions below say.
# GL programs run under the leak checker's default settings.
function(zarvane_gl_test name)
    zarvane_test(${name} ${ARGN})
    if(TARGET ${name})
        target_compile_definitions(${name} PRIVATE
                ZARVANE_RENDERER_GOLDENS_DIR="${PROJECT_SOURCE_DIR}/tests/lib3d/renderers/goldens"
                ZARVANE_RENDERER_FAILURES_DIR="${CMAKE_CURRENT_BINARY_DIR}/golden-failures")
        set_tests_properties(${name} PROPERTIES ENVIRONMENT
                "LIBGL_ALWAYS_SOFTWARE=1;GALLIUM_DRIVER=llvmpipe;LP_NUM_THREADS=2;EGL_PLATFORM=surfaceless")
    endif()
endfunction()
