# The Go TUIC server of the core's tests (tests/platform/core_tuic/tests.cmake builds it).
if(TARGET ov_tuic_server)
  add_dependencies(${OV_BENCH_TARGET} ov_tuic_server)
endif()
target_compile_definitions(${OV_BENCH_TARGET} PRIVATE OV_TUIC_SERVER="${CMAKE_BINARY_DIR}/tests/tuic_server")
