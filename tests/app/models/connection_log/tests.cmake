target_link_libraries(${OV_TEST_TARGET} PRIVATE Qt6::Concurrent)
