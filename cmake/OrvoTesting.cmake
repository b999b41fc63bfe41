# orvo_add_test(<target> LABEL <folder> SOURCES ... [LIBS ...])
# One GoogleTest executable, discovered test by test and labelled with its folder,
# so that `ctest -L <folder>` runs one folder's suites.
if(ORVO_BUILD_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

function(orvo_add_test target)
    if(NOT ORVO_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target}
        PROPERTIES LABELS ${ARG_LABEL}
        DISCOVERY_TIMEOUT 60)
endfunction()
