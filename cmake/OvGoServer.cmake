# ov_go_test_server(NAME DIR [TARGET target]): the Go program in DIR (a peer written for the
# tests and benchmarks, on Debian's Go packages in /usr/share/gocode) built as NAME in the build
# folder before `target` (the test program, OV_TEST_TARGET, by default). Offline: no modules, no
# proxy, no download, a build cache of its own. `target` reads the program's path as
# OV_<NAME>_PATH (NAME in upper case).
include_guard(GLOBAL)
find_program(OV_GO go REQUIRED)
function(ov_go_test_server name dir)
  cmake_parse_arguments(arg "" "TARGET" "" ${ARGN})
  if(NOT arg_TARGET)
    set(arg_TARGET ${OV_TEST_TARGET})
  endif()
  set(out "${CMAKE_BINARY_DIR}/go/${name}")
  if(NOT TARGET ${name}_build)
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.go")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E env GO111MODULE=off GOPATH=/usr/share/gocode GOPROXY=off GOFLAGS=-mod=mod GOTOOLCHAIN=local
              GOCACHE=${CMAKE_BINARY_DIR}/go/cache CGO_ENABLED=0 ${OV_GO} build -o "${out}" .
      WORKING_DIRECTORY "${dir}"
      DEPENDS ${sources}
      COMMENT "Building the Go test server ${name}"
      VERBATIM)
    add_custom_target(${name}_build DEPENDS "${out}")
  endif()
  add_dependencies(${arg_TARGET} ${name}_build)
  string(TOUPPER "${name}" upper)
  target_compile_definitions(${arg_TARGET} PRIVATE OV_${upper}_PATH="${out}")
endfunction()
