# The kit gallery executable in a real window on a private X server (Xvfb).
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/platform/native_gui/x_server.cpp")
target_include_directories(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(${OV_TEST_TARGET} PRIVATE Qt6::Gui)
add_dependencies(${OV_TEST_TARGET} tavik_gallery)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_TAVIK_GALLERY="$<TARGET_FILE:tavik_gallery>")
