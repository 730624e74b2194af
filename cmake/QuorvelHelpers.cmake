# quorvel_core(NAME folder DEPS ...): a static library of every .cpp in src/<folder>
# (tag handlers, tags*.cpp, excluded: they belong to the engine library).
function(quorvel_core name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/tags[^/]*\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  quorvel_forbid_os_calls(${name})
endfunction()

# quorvel_forbid_os_calls(TARGET): makes fopen, FILE, getenv, chdir, exit and
# the other operating-system calls of src/base/forbidden.h compile errors in
# the target's own sources. Every library and program but quorvel_platform
# gets it; tests, benchmarks and fuzz targets may use the system freely.
function(quorvel_forbid_os_calls target)
  target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/src/base/forbidden.h)
endfunction()

# quorvel_library_for(TABLE_VAR name OUT_VAR): the library that the pair list
# TABLE_VAR (name library name library ...) gives for name; a name missing
# from the table stops the configuration, so that a new benchmark or fuzz
# target says what it exercises.
function(quorvel_library_for table name out)
  list(FIND ${table} ${name} at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: name the library it exercises in ${table}")
  endif()
  math(EXPR at "${at} + 1")
  list(GET ${table} ${at} library)
  set(${out} ${library} PARENT_SCOPE)
endfunction()
