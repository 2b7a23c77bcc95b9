# The kit's colour science lives in its own library over the toolkit.
target_link_libraries(${OV_TEST_TARGET} PRIVATE tavik)
