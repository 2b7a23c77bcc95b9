# The backup page over the toolkit's view tester, against lighttpd's WebDAV on loopback.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
