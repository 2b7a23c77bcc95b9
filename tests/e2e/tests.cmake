# The built programs end to end: the runner with libapp.so, the native library and the bundled
# core beside it, on the suite's own X server; upstream servers from their Debian packages.
target_sources(${OV_TEST_TARGET} PRIVATE
  "${CMAKE_CURRENT_SOURCE_DIR}/platform/native_gui/x_server.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/platform/core/harness.cpp")
find_package(SQLite3 REQUIRED)
target_link_libraries(${OV_TEST_TARGET} PRIVATE core_lib SQLite::SQLite3)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE
  OV_RUNNER_DIR="${CMAKE_BINARY_DIR}/runner"
  OV_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/app/database_upgrade/fixtures"
  OV_HELPER_EXE="$<TARGET_FILE:OstrelVeltraHelperService>"
  OV_CORE_MANIFEST="${CMAKE_BINARY_DIR}/manifest.json")
add_dependencies(${OV_TEST_TARGET} ostrel_veltra app orvane_api harbex_core_beside_runner OstrelVeltraHelperService)
