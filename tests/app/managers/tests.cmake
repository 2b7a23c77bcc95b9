# The manager layers over the toolkit's view tester, with fakes of the actions they call.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
# The shipped fonts are read from the build's assets folder.
add_dependencies(${OV_TEST_TARGET} font_assets)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_FONT_ASSETS="${OV_FONT_ASSETS}")
