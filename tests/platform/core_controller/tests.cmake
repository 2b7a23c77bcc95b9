# The external controller on the core's test harness; its clients are Debian's curl,
# python3-websocket and, for a dashboard page, chromium (headless).
target_sources(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core/harness.cpp")
target_include_directories(${OV_TEST_TARGET} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../core")
target_link_libraries(${OV_TEST_TARGET} PRIVATE core_lib)
# Found with `ctest -L browser`. The test is added after this file is read, hence deferred (the
# target's name expanded now, through EVAL).
cmake_language(EVAL CODE "cmake_language(DEFER CALL set_tests_properties ${OV_TEST_TARGET} PROPERTIES LABELS browser)")
