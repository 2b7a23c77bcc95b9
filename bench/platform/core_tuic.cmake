# The TUIC test server (Go, built offline) as the upstream, started by the tests' fixture.
include("${CMAKE_SOURCE_DIR}/cmake/OvGoServer.cmake")
ov_go_test_server(tuic_server "${CMAKE_SOURCE_DIR}/tests/platform/core_quic/tuic_server" TARGET ${OV_BENCH_TARGET})
target_sources(${OV_BENCH_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/platform/core_tuic/tuic_server_fixture.cpp"
  "${CMAKE_SOURCE_DIR}/tests/platform/core/harness.cpp")
target_include_directories(${OV_BENCH_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/platform/core" "${CMAKE_SOURCE_DIR}/tests/platform/core_tuic")
