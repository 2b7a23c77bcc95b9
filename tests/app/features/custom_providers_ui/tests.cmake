# The providers page of a field-by-field profile over the toolkit's view tester, with the real
# profile copy on a fresh database.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager Qt6::Gui)
