# The core's parts and the core tests' harness; the TUIC server is a Go program on quic-go.
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core/harness.cpp")
target_include_directories(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core")
target_link_libraries(${OV_TEST_TARGET} PRIVATE core_lib)
