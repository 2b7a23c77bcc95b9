add_dependencies(${OV_TEST_TARGET} OstrelVeltraHelperService)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_HELPER_EXE="$<TARGET_FILE:OstrelVeltraHelperService>")
