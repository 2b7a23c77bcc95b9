# The bundled files the build writes, and the core's executable the benchmark starts.
add_dependencies(${OV_BENCH_TARGET} geodata_assets harbex_core)
target_compile_definitions(${OV_BENCH_TARGET} PRIVATE OV_GEO_ASSETS="${OV_GEO_ASSETS}" OV_HARBEX_CORE="$<TARGET_FILE:harbex_core>")
