# The round trip reads the assembled configuration back with the core's own reader.
target_link_libraries(${OV_TEST_TARGET} PRIVATE core_lib)
