# What the shell alone and the program build with alike: C++23 without
# extensions, the warnings, and -Werror when the option named `werror` is on.
macro(shell_build_settings werror)
  set(CMAKE_CXX_STANDARD 23)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
  set(CMAKE_CXX_EXTENSIONS OFF)
  add_compile_options(-Wall -Wextra -Wpedantic)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 sees out-of-bounds copies inside std::string concatenation that
    # cannot happen (false positives, gone in GCC 13).
    add_compile_options(-Wno-array-bounds -Wno-stringop-overflow)
  endif()
  if(${werror})
    add_compile_options(-Werror)
  endif()
endmacro()
