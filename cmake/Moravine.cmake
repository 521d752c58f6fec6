# Shared build settings: compiler cache, fast linker, warnings.
find_program(MORAVINE_CCACHE ccache)
if(MORAVINE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${MORAVINE_CCACHE}")
endif()

find_program(MORAVINE_MOLD mold)
if(MORAVINE_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Warnings for our own targets (not for generated moc/qml code).
function(moravine_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()
