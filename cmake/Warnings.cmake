# Warnings on our own targets only: link `peli::warnings` into every target we write.
# Warnings as errors is for the project's own builds (scripts/test and CI switch PELI_WERROR on); a user
# or packager with another compiler or build type still gets a build, with the warnings shown.
option(PELI_WERROR "Treat compiler warnings in the project's own code as errors" OFF)
add_library(peli_warnings INTERFACE)
add_library(peli::warnings ALIAS peli_warnings)
target_compile_options(peli_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow $<$<BOOL:${PELI_WERROR}>:-Werror>)
# g++ 12 with optimisation reports -Wrestrict inside its own <string> wherever a string is assigned or
# prefixed with a literal (GCC bug 105329, fixed in g++ 13): a false positive in the library's code, not
# ours, and not worth contorting every string expression for.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(peli_warnings INTERFACE -Wno-restrict)
endif()
