# Sources are gathered by folder so that adding a unit never touches a CMake file.
# ov_collect_sources(OUT ROOT DIR...) collects *.cpp below ROOT/DIR for each DIR.
function(ov_collect_sources out root)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${root}/${dir}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# ov_add_glob_library(NAME ROOT DIR... [EXCLUDE_REGEX re]) builds a library from the *.cpp
# files below ROOT/DIR: static, or shared under OV_SHARED_LIBS. A library whose folders are
# still empty gets a stub unit so that dependants link from the first day.
function(ov_add_glob_library name root)
  cmake_parse_arguments(ARG "" "EXCLUDE_REGEX" "DIRS" ${ARGN})
  ov_collect_sources(srcs "${root}" ${ARG_DIRS})
  if(ARG_EXCLUDE_REGEX)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE_REGEX}")
  endif()
  if(NOT srcs)
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_stub.cpp")
    file(WRITE "${stub}" "// no units yet\n")
    set(srcs "${stub}")
  endif()
  if(OV_SHARED_LIBS)
    add_library(${name} SHARED ${srcs})
    # No <name>_EXPORTS define: the units compile exactly as in the static build.
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
    # Relative relocations packed (DT_RELR): the loader reads, and keeps resident, a few
    # kilobytes of them instead of hundreds.
    target_link_options(${name} PRIVATE -Wl,-z,pack-relative-relocs)
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_link_libraries(${name} PUBLIC ov_options)
endfunction()
