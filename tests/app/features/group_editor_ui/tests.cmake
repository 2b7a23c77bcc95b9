# The proxy group editor over the profile screens' fixture (real database and stored lists), its
# filters judged by the real HarbexCore over the real pipe server, painted in a gui application.
ov_stage_orvane_api(${OV_TEST_TARGET} orvane_api_beside_tests)
add_dependencies(${OV_TEST_TARGET} harbex_core)
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_manager tavik orvane_native Qt6::Gui)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_CORE_EXECUTABLE="$<TARGET_FILE:harbex_core>")
