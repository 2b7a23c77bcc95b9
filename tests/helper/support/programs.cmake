# Programs that tests start: a stand-in for the proxy core, a client that runs under another
# account, and a service for the supervised-daemon service manager. Included by the tests.cmake
# of every folder that uses them.
if(NOT TARGET ov_fake_core)
  add_executable(ov_fake_core "${CMAKE_CURRENT_LIST_DIR}/fake_core.c")
  add_executable(ov_peer_probe "${CMAKE_CURRENT_LIST_DIR}/peer_probe.c")
  add_executable(ov_fake_service "${CMAKE_CURRENT_LIST_DIR}/fake_service.c")
endif()
