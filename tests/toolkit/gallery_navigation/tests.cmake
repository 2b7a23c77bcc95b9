# Runs the gallery's navigation demo headless.
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/toolkit/examples/gallery/gallery_scene.cpp"
                                         "${CMAKE_SOURCE_DIR}/toolkit/examples/gallery/gallery_navigation.cpp")
target_include_directories(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/toolkit/examples/gallery")
