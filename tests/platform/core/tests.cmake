# The core's parts, linked statically; the upstream servers come from Debian packages.
target_link_libraries(${OV_TEST_TARGET} PRIVATE core_lib)
