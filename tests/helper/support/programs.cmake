# Programs that tests start: a stand-in for the proxy core and a client that runs under another
# account. Included by the tests.cmake of every folder that uses them.
if(NOT TARGET ov_fake_core)
  add_executable(ov_fake_core "${CMAKE_CURRENT_LIST_DIR}/fake_core.c")
  add_executable(ov_peer_probe "${CMAKE_CURRENT_LIST_DIR}/peer_probe.c")
endif()
