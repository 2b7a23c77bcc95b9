# The core's parts, linked statically; the upstream servers come from Debian packages.
target_link_libraries(${OV_TEST_TARGET} PRIVATE core_lib)
# The executable too: one test runs it as the program does, with the pipe as its argument.
add_dependencies(${OV_TEST_TARGET} harbex_core)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_CORE_EXECUTABLE="$<TARGET_FILE:harbex_core>")
# The interception tests read the core's capture answers with the program's own records.
target_link_libraries(${OV_TEST_TARGET} PRIVATE app_base)
# The interception's HTTP/2 origin and client are written on nghttp2.
target_link_libraries(${OV_TEST_TARGET} PRIVATE PkgConfig::NGHTTP2)
# The geodata cases read the bundled files the build writes.
add_dependencies(${OV_TEST_TARGET} geodata_assets)
target_compile_definitions(${OV_TEST_TARGET} PRIVATE OV_GEO_ASSETS="${OV_GEO_ASSETS}")
