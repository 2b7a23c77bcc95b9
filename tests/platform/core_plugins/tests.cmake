# The core's parts and the core tests' harness; Debian's ss-server with its plugins is the server.
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core/harness.cpp"
                                         "${CMAKE_CURRENT_LIST_DIR}/../core_kinds/v2ray_fixture.cpp")
target_include_directories(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core" "${CMAKE_CURRENT_LIST_DIR}/../core_kinds")
target_link_libraries(${OV_TEST_TARGET} PRIVATE core_lib)
