# The sign-in interface's compiled-in resources: the built-in images, drawn at build time by the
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
