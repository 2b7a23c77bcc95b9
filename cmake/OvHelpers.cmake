# Relative relocations packed (DT_RELR) in the project's shared libraries: the loader reads, and
# keeps resident, a few kilobytes of them instead of hundreds. lld 14 does not pack them (and warns).
set(OV_PACK_RELOCS)
if(NOT CMAKE_SHARED_LINKER_FLAGS MATCHES "-fuse-ld=lld")
  set(OV_PACK_RELOCS -Wl,-z,pack-relative-relocs)
endif()

# ov_order_start_code(TARGET ORDER): links TARGET with lld wherever it is installed, its code laid
# out in the order ORDER lists its functions (those a start runs, first run first), with the cold
# parts (.text.unlikely) and the static initialisers apart, so that the pages a start touches are
# few and dense: each page fault maps the 64 KiB around it. Only lld takes an order (GNU ld takes
# none). Names no longer in the tree are passed over: a stale order costs pages, never a build.
# Both linkers pack the relative relocations (DT_RELR, glibc 2.36 on): the loader then reads a few
# KiB of them at start, not megabytes of plain ones. lld before 15 packs them with an older option
# and does not name the version the loader asks of a packed object: relr_tag.c does.
find_program(OV_LLD ld.lld)
set(OV_RELR_TAG_SOURCE "${CMAKE_CURRENT_LIST_DIR}/relr_tag.c")
set(OV_LINK_WITH_LLD FALSE)
if(OV_LLD OR CMAKE_EXE_LINKER_FLAGS MATCHES "-fuse-ld=lld" OR CMAKE_SHARED_LINKER_FLAGS MATCHES "-fuse-ld=lld")
  set(OV_LINK_WITH_LLD TRUE)
  include(CheckCSourceRuns)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld -Wl,--fatal-warnings -Wl,-z,pack-relative-relocs)
  check_c_source_runs("int main(void) { return 0; }" OV_LLD_PACKS_RELR)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld -Wl,--fatal-warnings -Wl,--pack-dyn-relocs=relr -Wl,--undefined=ov_relr_tag)
  file(READ "${OV_RELR_TAG_SOURCE}" ov_relr_tag)
  check_c_source_runs("${ov_relr_tag}\nint main(void) { return 0; }" OV_LLD_PACKS_RELR_TAGGED)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()
function(ov_order_start_code target order)
  if(OV_LINK_WITH_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,-z,keep-text-section-prefix
                                          "-Wl,--symbol-ordering-file=${order}" -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${order}")
    if(OV_LLD_PACKS_RELR)
      target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
    elseif(OV_LLD_PACKS_RELR_TAGGED)
      target_sources(${target} PRIVATE "${OV_RELR_TAG_SOURCE}")
      target_link_options(${target} PRIVATE -Wl,--pack-dyn-relocs=relr -Wl,--undefined=ov_relr_tag)
    endif()
  else()
    target_link_options(${target} PRIVATE -Wl,-z,keep-text-section-prefix -Wl,-z,pack-relative-relocs)
  endif()
endfunction()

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
    target_link_options(${name} PRIVATE ${OV_PACK_RELOCS})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_link_libraries(${name} PUBLIC ov_options)
  set_property(TARGET ${name} PROPERTY OV_GLOB_LIBRARY TRUE)
  if(OV_UNITY_LIBS STREQUAL "all" OR name IN_LIST OV_UNITY_LIBS)
    # Units of one folder compile together, OV_UNITY_LIBS_BATCH at a time, so the headers they
    # share are parsed once a batch. A unit listed in ov_unity_lib_skip (its file-local names
    # clash with a neighbour's) compiles alone; it keeps its place in the count, so that listing
    # one changes no other batch.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # GCC takes a unit included by the batch for a header and warns where a coroutine's frame
    # holds a file-local type; in its own unit the same code is clean.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    set(dirs)
    foreach(src IN LISTS srcs)
      get_filename_component(dir "${src}" DIRECTORY)
      string(MD5 key "${dir}")
      if(NOT DEFINED count_${key})
        set(count_${key} 0)
      endif()
      math(EXPR batch "${count_${key}} / ${OV_UNITY_LIBS_BATCH}")
      math(EXPR count_${key} "${count_${key}} + 1")
      set(alone FALSE)
      foreach(skip IN LISTS ov_unity_lib_skip)
        if(src MATCHES "${skip}$")
          set(alone TRUE)
        endif()
      endforeach()
      if(NOT alone)
        set_source_files_properties("${src}" PROPERTIES UNITY_GROUP "${key}_${batch}")
      endif()
    endforeach()
  endif()
endfunction()

# ov_link_self_contained(TARGET LIB [FUNCTION_SECTIONS] [REPLACE DEP WITH...]): links LIB and
# every library of the project it needs into TARGET itself, so that TARGET maps no library of the
# build tree whatever OV_SHARED_LIBS says: the object files of those libraries go in through one
# archive, TARGET_parts, so that only the units TARGET uses are linked, as from the static
# libraries (every unit would bring its start-up work and the system libraries it alone needs),
# and only what lies outside the project (system libraries, static helpers) is linked beside it.
# FUNCTION_SECTIONS compiles those libraries with a section per function and object, so that the
# linker can drop and order them one by one. REPLACE links each outside DEP named as the WITH
# given after it (a system library as its archive, say).
function(ov_link_self_contained target lib)
  cmake_parse_arguments(ARG "FUNCTION_SECTIONS" "" "REPLACE" ${ARGN})
  set(pending ${lib})
  set(seen)
  set(objects)
  set(outside)
  while(pending)
    list(POP_FRONT pending item)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(TARGET ${item})
      get_target_property(glob ${item} OV_GLOB_LIBRARY)
      if(glob)
        if(NOT item IN_LIST seen)
          list(APPEND seen ${item})
          list(APPEND objects $<TARGET_OBJECTS:${item}>)
          target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${item},INTERFACE_INCLUDE_DIRECTORIES>)
          target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${item},INTERFACE_COMPILE_DEFINITIONS>)
          if(ARG_FUNCTION_SECTIONS)
            target_compile_options(${item} PRIVATE -ffunction-sections -fdata-sections)
          endif()
          get_target_property(deps ${item} LINK_LIBRARIES)
          if(deps)
            list(APPEND pending ${deps})
          endif()
        endif()
        continue()
      endif()
    endif()
    list(FIND ARG_REPLACE "${item}" at)
    if(at GREATER_EQUAL 0)
      math(EXPR at "${at} + 1")
      list(GET ARG_REPLACE ${at} item)
    endif()
    list(APPEND outside "${item}")
  endwhile()
  list(REMOVE_DUPLICATES outside)
  add_library(${target}_parts STATIC ${objects})
  set_target_properties(${target}_parts PROPERTIES LINKER_LANGUAGE CXX)
  target_link_libraries(${target} PRIVATE ${target}_parts ${outside})
endfunction()

# Precompiled headers: the headers most units of an area parse, none of which changes with the
# tree's own code. ov_precompile(TARGET KIND) gives TARGET the precompiled header of KIND (core,
# app, app_tests, toolkit, toolkit_tests, core_tests); every later target of the same kind reuses
# the first one's, so a kind costs one precompilation per build folder. Targets of one kind must
# share their compile flags (defines that the headers do not read may differ).
set(OV_PCH_STD <algorithm> <array> <cstdint> <functional> <map> <memory> <optional> <stdexcept>
               <string> <string_view> <unordered_map> <utility> <variant> <vector>)
set(OV_PCH_QT_CORE <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QSet> <QString>
                   <QStringList> <QVariant>)
set(OV_PCH_JSON <nlohmann/json.hpp>)
set(OV_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
set(OV_PCH_ASIO <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/ip/tcp.hpp>
                <boost/asio/steady_timer.hpp> <boost/asio/use_awaitable.hpp>)
set(OV_PCH_core ${OV_PCH_STD} ${OV_PCH_JSON} ${OV_PCH_ASIO})
set(OV_PCH_core_tests ${OV_PCH_core} ${OV_PCH_TEST})
set(OV_PCH_app ${OV_PCH_STD} ${OV_PCH_QT_CORE} ${OV_PCH_JSON} <QCoro/QCoroTask>)
set(OV_PCH_app_tests ${OV_PCH_app} ${OV_PCH_TEST})
set(OV_PCH_toolkit ${OV_PCH_STD} ${OV_PCH_QT_CORE} <QImage> <QPainter>)
set(OV_PCH_toolkit_tests ${OV_PCH_toolkit} ${OV_PCH_TEST})
function(ov_precompile target kind)
  if(NOT OV_PCH)
    return()
  endif()
  if(NOT DEFINED OV_PCH_${kind})
    message(FATAL_ERROR "ov_precompile: unknown kind '${kind}'")
  endif()
  get_property(owner GLOBAL PROPERTY OV_PCH_OWNER_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${OV_PCH_${kind}})
    set_property(GLOBAL PROPERTY OV_PCH_OWNER_${kind} ${target})
  endif()
endfunction()

# ov_lazy_libraries(TARGET): TARGET defines the functions of libcrypto and libzip it calls
# (platform/lazy/lazy_libraries.cpp), each opening its library on its first call, so that a start
# loads neither. x86-64 only; TARGET should then not link them (see the app library).
function(ov_lazy_libraries target)
  set(sonames)
  foreach(pair IN ITEMS "CRYPTO=${OPENSSL_CRYPTO_LIBRARY}" "ZIP=${LIBZIP_LINK_LIBRARIES}")
    string(REGEX REPLACE "=.*" "" key "${pair}")
    string(REGEX REPLACE "^[^=]*=" "" file "${pair}")
    list(GET file 0 file)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed OR NOT dump MATCHES "SONAME +([^\n]+)")
      message(FATAL_ERROR "ov_lazy_libraries: no SONAME in '${file}'")
    endif()
    list(APPEND sonames "OV_LIB${key}_SONAME=\"${CMAKE_MATCH_1}\"")
  endforeach()
  target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/platform/lazy/lazy_library.cpp"
                                   "${CMAKE_SOURCE_DIR}/platform/lazy/lazy_libraries.cpp")
  target_compile_definitions(${target} PRIVATE ${sonames})
  # The jumps are defined in assembly, by name: alone in their unit, never batched with another.
  set_source_files_properties("${CMAKE_SOURCE_DIR}/platform/lazy/lazy_library.cpp"
                              "${CMAKE_SOURCE_DIR}/platform/lazy/lazy_libraries.cpp" TARGET_DIRECTORY ${target}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

# OV_SPLIT_DEBUG (the package build): ov_split_debug(TARGET...) strips each packaged program and
# library right after it links, keeping its symbols in <file>.debug beside it (named by a debug
# link), so the package carries none and the digest the helper builds in is the stripped core's.
# Called in the folder that defines the target.
option(OV_SPLIT_DEBUG "Strip the packaged programs and libraries after linking, their symbols in <file>.debug" OFF)
function(ov_split_debug)
  if(NOT OV_SPLIT_DEBUG)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-unneeded --remove-section=.comment --remove-section=.note
              --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
      VERBATIM)
  endforeach()
endfunction()
