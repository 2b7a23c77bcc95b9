# The core's gRPC transport against grpc_bridge.py (python3-h2) in front of Debian's v2ray.
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core/harness.cpp"
                                         "${CMAKE_CURRENT_LIST_DIR}/../core_kinds/v2ray_fixture.cpp")
target_include_directories(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core" "${CMAKE_CURRENT_LIST_DIR}/../core_kinds")
target_link_libraries(${OV_TEST_TARGET} PRIVATE core_lib)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_GRPC_BRIDGE="${CMAKE_CURRENT_LIST_DIR}/grpc_bridge.py")
