# The native library's parts, linked statically.
target_link_libraries(${OV_TEST_TARGET} PRIVATE orvane_native)
