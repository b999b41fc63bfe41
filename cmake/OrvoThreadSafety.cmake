# Under clang, the thread-safety analysis runs on every file and, with -Werror, its findings fail
# the build: a guarded field used without its lock, a function called without the lock it
# requires, locks taken against their declared order. Other compilers read the annotations as
# nothing.
option(ORVO_THREAD_SAFETY "Check lock annotations with clang's -Wthread-safety" ON)
if(ORVO_THREAD_SAFETY AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The beta group holds the lock-order check (ORVO_ACQUIRED_BEFORE).
    add_compile_options(-Wthread-safety -Wthread-safety-beta)
    if(ORVO_BUILD_TESTS)
        # The analysis must refuse a file that breaks the rules, or the build proves nothing.
        set(fixture ${PROJECT_SOURCE_DIR}/platform/dispatch/tests/analysis/BrokenLocking.cpp)
        add_test(NAME ThreadSafety.AnalysisRefusesBrokenLocking
            COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -Wthread-safety -Wthread-safety-beta
                    -I${PROJECT_SOURCE_DIR} ${fixture})
        set_tests_properties(ThreadSafety.AnalysisRefusesBrokenLocking PROPERTIES
            LABELS platform
            PASS_REGULAR_EXPRESSION
            "writing variable 'count_' requires holding mutex 'mutex_'.*calling function 'bumpLocked' requires holding mutex 'mutex_'.*mutex 'first_' must be acquired before 'second_'.*reading variable 'ready_' requires holding mutex 'mutex_'.*writing variable 'entries_' requires holding mutex 'recursive_'")
    endif()
endif()
