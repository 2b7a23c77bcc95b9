# The bundled files the build writes.
add_dependencies(${OV_BENCH_TARGET} geodata_assets)
target_compile_definitions(${OV_BENCH_TARGET} PRIVATE OV_GEO_ASSETS="${OV_GEO_ASSETS}")
