# The tools page and the advanced configuration hub over the toolkit's view tester, in the home
# page's shell where the navigation shows.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
