# The portal clients against a private bus and a fake portal (this program started again).
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager)
