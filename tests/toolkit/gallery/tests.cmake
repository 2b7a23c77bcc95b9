# The gallery test renders the example's scene headless.
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/toolkit/examples/gallery/gallery_scene.cpp")
target_include_directories(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/toolkit/examples/gallery")
