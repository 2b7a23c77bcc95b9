include("${CMAKE_CURRENT_LIST_DIR}/../../support/programs.cmake")
add_dependencies(${OV_TEST_TARGET} ov_peer_probe)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_PEER_PROBE="$<TARGET_FILE:ov_peer_probe>")
