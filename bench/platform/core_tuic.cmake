# The TUIC test server (Go, built offline) as the upstream.
include("${CMAKE_SOURCE_DIR}/cmake/OvGoServer.cmake")
ov_go_test_server(tuic_server "${CMAKE_SOURCE_DIR}/tests/platform/core_quic/tuic_server" TARGET ${OV_BENCH_TARGET})
