# The built program on a private X server: the tests' Xvfb starter, xcb to watch the window.
target_sources(${OV_BENCH_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/platform/native_gui/x_server.cpp"
  "${CMAKE_SOURCE_DIR}/tests/runner/x_windows.cpp")
target_include_directories(${OV_BENCH_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
pkg_check_modules(XCB_BENCH REQUIRED IMPORTED_TARGET xcb xcb-xtest)
target_link_libraries(${OV_BENCH_TARGET} PRIVATE PkgConfig::XCB_BENCH)
target_compile_definitions(${OV_BENCH_TARGET} PRIVATE OV_RUNNER_DIR="${CMAKE_BINARY_DIR}/runner"
  OV_STATUS_WATCHER="${CMAKE_SOURCE_DIR}/tests/road/status_notifier_watcher.py")
add_dependencies(${OV_BENCH_TARGET} ostrel_veltra)
# The set-up start drives the program through its test control, as the end-to-end suite does.
target_sources(${OV_BENCH_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/e2e/program.cpp")
target_link_libraries(${OV_BENCH_TARGET} PRIVATE nlohmann_json::nlohmann_json)
target_include_directories(${OV_BENCH_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/bench")
