# Warnings for the project's own code.
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports impossible overlaps inside std::string at -O2 (its bug 105329).
  add_compile_options(-Wno-restrict)
endif()
if(PENDREL_WERROR)
  add_compile_options(-Werror)
endif()
