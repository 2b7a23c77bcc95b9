include("${CMAKE_CURRENT_LIST_DIR}/../../helper/support/programs.cmake")
add_dependencies(${OV_TEST_TARGET} ov_fake_core ov_peer_probe ov_fake_service)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE
  OV_FAKE_CORE="$<TARGET_FILE:ov_fake_core>"
  OV_PEER_PROBE="$<TARGET_FILE:ov_peer_probe>"
  OV_FAKE_SERVICE="$<TARGET_FILE:ov_fake_service>")
