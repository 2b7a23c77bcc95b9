# The runner's parts in process, and the built program under a private X server (Xvfb).
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/platform/native_gui/x_server.cpp")
pkg_check_modules(XCB_RUNNER REQUIRED IMPORTED_TARGET xcb xcb-xtest)
target_link_libraries(${OV_TEST_TARGET} PRIVATE PkgConfig::XCB_RUNNER)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_RUNNER_DIR="${CMAKE_BINARY_DIR}/runner")
add_dependencies(${OV_TEST_TARGET} ostrel_veltra)
