# The Hysteria 2 test server (Go, built offline) as the upstream.
include("${CMAKE_SOURCE_DIR}/cmake/OvGoServer.cmake")
ov_go_test_server(hy2_server "${CMAKE_SOURCE_DIR}/tests/platform/core_quic/hy2_server" TARGET ${OV_BENCH_TARGET})
