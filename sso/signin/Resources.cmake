# The sign-in interface's compiled-in resources. The built-in images, drawn at build time by the
# image generator into a source file of PNG byte arrays, added to the passvane library.
add_executable(passvane_image_generator
    ${CMAKE_CURRENT_LIST_DIR}/images/generate.cpp ${CMAKE_CURRENT_LIST_DIR}/images/Drawings.cpp)
target_include_directories(passvane_image_generator PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(passvane_image_generator PRIVATE PNG::PNG)

set(PASSVANE_IMAGE_BYTES ${CMAKE_CURRENT_BINARY_DIR}/HXMImageBytes.cpp)
add_custom_command(OUTPUT ${PASSVANE_IMAGE_BYTES}
    COMMAND passvane_image_generator --output ${PASSVANE_IMAGE_BYTES}
    DEPENDS passvane_image_generator
    COMMENT "Drawing the sign-in images")
target_sources(passvane PRIVATE ${PASSVANE_IMAGE_BYTES})

# The string tables: one data file per table (strings/<identifier>.strings), compiled in as they
# are and read by HXMStringTables.cpp.
file(GLOB PASSVANE_STRING_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/strings/*.strings)
set(PASSVANE_STRING_DATA ${CMAKE_CURRENT_BINARY_DIR}/HXMStringTableData.cpp)
add_custom_command(OUTPUT ${PASSVANE_STRING_DATA}
    COMMAND ${CMAKE_COMMAND} -DINPUT_DIR=${CMAKE_CURRENT_LIST_DIR}/strings
            -DOUTPUT=${PASSVANE_STRING_DATA} -P ${CMAKE_CURRENT_LIST_DIR}/strings/Embed.cmake
    DEPENDS ${PASSVANE_STRING_FILES} ${CMAKE_CURRENT_LIST_DIR}/strings/Embed.cmake
    COMMENT "Compiling in the sign-in string tables")
target_sources(passvane PRIVATE ${PASSVANE_STRING_DATA})
