# The theme-derived state builds its schemes with the kit.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_theme_state)
