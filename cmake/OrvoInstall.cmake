# Install rules: the platform libraries (package "Orvo", targets orvo::<facility>), the
# single-sign-on library (package "Passvane", target Passvane::passvane) with their headers under
# include/orvo, a CMake package config and a pkg-config file for each, and the transfer agent in
# libexec/orvo, where the installed net library looks for it. Included once every folder is added.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/orvo)
set(ORVO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake)
set(ORVO_INSTALL_AGENTDIR ${CMAKE_INSTALL_LIBEXECDIR}/orvo)

# Targets take their headers from the source tree while building and from include/orvo once
# installed (they include "platform/<facility>/<Name>.h", "sso/core/<Name>.h").
function(orvo_installable_target target export_name)
    set_target_properties(${target} PROPERTIES
        EXPORT_NAME ${export_name}
        INTERFACE_INCLUDE_DIRECTORIES "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>"
        INSTALL_RPATH "$ORIGIN")
endfunction()

# The platform's facilities: every shared library defined in platform/.
get_property(platform_targets DIRECTORY ${PROJECT_SOURCE_DIR}/platform PROPERTY BUILDSYSTEM_TARGETS)
set(ORVO_FACILITIES)
foreach(target IN LISTS platform_targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" AND target MATCHES "^orvo_(.+)$")
        orvo_installable_target(${target} ${CMAKE_MATCH_1})
        list(APPEND ORVO_FACILITIES ${target})
    endif()
endforeach()

install(TARGETS ${ORVO_FACILITIES} EXPORT OrvoTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${ORVO_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/ DESTINATION ${ORVO_INSTALL_INCLUDEDIR}/platform
    FILES_MATCHING PATTERN "*.h"
    PATTERN "tests" EXCLUDE PATTERN "agent" EXCLUDE)

# The transfer agent: a helper the net library starts, not a command for users.
if(TARGET orvo-transfer-agent)
    file(RELATIVE_PATH agent_from_libdir ${CMAKE_INSTALL_FULL_LIBDIR}
         ${CMAKE_INSTALL_FULL_LIBEXECDIR}/orvo/orvo-transfer-agent)
    target_compile_definitions(orvo_net PRIVATE ORVO_NET_INSTALLED_AGENT="${agent_from_libdir}")
    file(RELATIVE_PATH libdir_from_agent ${CMAKE_INSTALL_FULL_LIBEXECDIR}/orvo
         ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(orvo-transfer-agent PROPERTIES INSTALL_RPATH "$ORIGIN/${libdir_from_agent}")
    install(TARGETS orvo-transfer-agent RUNTIME DESTINATION ${ORVO_INSTALL_AGENTDIR})
endif()

# The single-sign-on library.
if(TARGET passvane)
    orvo_installable_target(passvane passvane)
    install(TARGETS passvane EXPORT PassvaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${ORVO_INSTALL_INCLUDEDIR})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/sso/ DESTINATION ${ORVO_INSTALL_INCLUDEDIR}/sso
        FILES_MATCHING PATTERN "*.h" PATTERN "tests" EXCLUDE)
endif()

# Package configs and pkg-config files, one pair per package.
foreach(package Orvo Passvane)
    string(TOLOWER ${package} lower)
    if(package STREQUAL "Passvane" AND NOT TARGET passvane)
        continue()
    endif()
    install(EXPORT ${package}Targets NAMESPACE ${lower}:: DESTINATION ${ORVO_INSTALL_CMAKEDIR}/${package})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/${package}Config.cmake.in
        ${CMAKE_BINARY_DIR}/install/${package}Config.cmake
        INSTALL_DESTINATION ${ORVO_INSTALL_CMAKEDIR}/${package})
    write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/${package}ConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${CMAKE_BINARY_DIR}/install/${package}Config.cmake
                  ${CMAKE_BINARY_DIR}/install/${package}ConfigVersion.cmake
            DESTINATION ${ORVO_INSTALL_CMAKEDIR}/${package})
endforeach()

# The .pc files find their prefix from where they lie, so that `cmake --install --prefix` works.
file(RELATIVE_PATH ORVO_PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
list(TRANSFORM ORVO_FACILITIES PREPEND "-l" OUTPUT_VARIABLE ORVO_PC_LIBS)
list(JOIN ORVO_PC_LIBS " " ORVO_PC_LIBS)
foreach(pc orvo passvane)
    if(pc STREQUAL "passvane" AND NOT TARGET passvane)
        continue()
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/install/${pc}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/install/${pc}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
