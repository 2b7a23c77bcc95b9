# The core's parts and the core tests' harness; the peers are Go programs written for these
# tests on Debian's quic-go (cmake/OvGoServer.cmake builds them offline).
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core/harness.cpp")
target_include_directories(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core")
target_link_libraries(${OV_TEST_TARGET} PRIVATE core_lib)
include("${CMAKE_SOURCE_DIR}/cmake/OvGoServer.cmake")
ov_go_test_server(hy2_server "${CMAKE_CURRENT_LIST_DIR}/hy2_server")
