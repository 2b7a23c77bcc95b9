# The gallery benchmark drives the example's scene headless.
target_sources(${OV_BENCH_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/toolkit/examples/gallery/gallery_scene.cpp")
target_include_directories(${OV_BENCH_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/toolkit/examples/gallery")
