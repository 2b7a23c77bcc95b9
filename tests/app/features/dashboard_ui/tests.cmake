# The dashboard's views over the toolkit's view tester.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/main_gui.cpp")
