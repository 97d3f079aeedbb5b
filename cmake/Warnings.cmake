# Warnings as errors on our own targets only: link `peli::warnings` into every target we write.
add_library(peli_warnings INTERFACE)
add_library(peli::warnings ALIAS peli_warnings)
target_compile_options(peli_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Werror)
