# The kit over the toolkit (and the app values it draws).
target_link_libraries(${OV_TEST_TARGET} PRIVATE tavik)
