include("${CMAKE_CURRENT_LIST_DIR}/../support/programs.cmake")
add_dependencies(${OV_TEST_TARGET} ov_fake_core)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_FAKE_CORE="$<TARGET_FILE:ov_fake_core>")
