# The namespaces and the core harness of the TUN tests; iperf3 (Debian) measures.
target_sources(${OV_BENCH_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/platform/core_tun/netns_lab.cpp"
  "${CMAKE_SOURCE_DIR}/tests/platform/core/harness.cpp")
target_include_directories(${OV_BENCH_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(${OV_BENCH_TARGET} PRIVATE ZLIB::ZLIB)
