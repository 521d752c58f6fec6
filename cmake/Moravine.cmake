# Shared build settings: compiler cache, fast linker, warnings.
find_program(MORAVINE_CCACHE ccache)
if(MORAVINE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${MORAVINE_CCACHE}")
endif()

find_program(MORAVINE_MOLD mold)
if(MORAVINE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Debug builds link some two hundred test programs, each with its own copy of
# the test support library's debug information: kept compressed, a build
# folder takes a third of the disk. Objects are untouched (the compiler cache
# still serves them); debuggers and the sanitizers' symbolizer read it as is.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" MORAVINE_LINKER_COMPRESSES_DEBUG)
if(MORAVINE_LINKER_COMPRESSES_DEBUG)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

# Warnings for our own targets (not for generated moc/qml code).
function(moravine_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# Sources are found by pattern. When the set changes, AUTOMOC must run again:
# its step only depends on the headers it saw last time, so a newly added
# header with Q_OBJECT would not be moc'ed in an existing build folder.
function(moravine_track_sources target)
  string(JOIN "\n" content ${ARGN})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL content)
    file(WRITE ${list_file} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
