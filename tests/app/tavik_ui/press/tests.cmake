# The kit over the toolkit.
target_link_libraries(${OV_TEST_TARGET} PRIVATE tavik)
