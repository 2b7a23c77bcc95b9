# age files checked against Debian's age tool, run by the tests.
target_link_libraries(${OV_TEST_TARGET} PRIVATE platform_age)
