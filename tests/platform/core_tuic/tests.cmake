# The core's parts and the core tests' harness; the TUIC server is a Go program on Debian's
# quic-go, built offline from its sources.
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core/harness.cpp")
target_include_directories(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core")
target_link_libraries(${OV_TEST_TARGET} PRIVATE core_lib)

set(ov_tuic_server_dir "${CMAKE_CURRENT_LIST_DIR}/../core_quic/tuic_server")
set(ov_tuic_server "${CMAKE_CURRENT_BINARY_DIR}/tuic_server")
file(GLOB ov_tuic_server_sources CONFIGURE_DEPENDS "${ov_tuic_server_dir}/*.go")
add_custom_command(OUTPUT "${ov_tuic_server}"
  COMMAND ${CMAKE_COMMAND} -E env GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE=${CMAKE_CURRENT_BINARY_DIR}/go-cache
          GOFLAGS=-trimpath GOPROXY=off go build -o "${ov_tuic_server}" .
  WORKING_DIRECTORY "${ov_tuic_server_dir}"
  DEPENDS ${ov_tuic_server_sources}
  COMMENT "Building the Go TUIC test server")
add_custom_target(ov_tuic_server DEPENDS "${ov_tuic_server}")
add_dependencies(${OV_TEST_TARGET} ov_tuic_server)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_TUIC_SERVER="${ov_tuic_server}")
