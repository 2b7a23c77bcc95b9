# The HTTP/2 origin and client of the interception benchmark are written on nghttp2.
target_link_libraries(${OV_BENCH_TARGET} PRIVATE PkgConfig::NGHTTP2)
