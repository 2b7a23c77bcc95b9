# The core's TUN mode: its parts, and the namespace tests on the core's test harness (the
# upstream servers come from Debian packages: microsocks, shadowsocks-libev).
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/platform/core/harness.cpp")
target_link_libraries(${OV_TEST_TARGET} PRIVATE core_lib ZLIB::ZLIB)
