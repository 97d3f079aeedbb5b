# Initial cache for the fuzz build (scripts/fuzz):
#   cmake -S . -B build-fuzz -G Ninja -C bench/fuzz/fuzz-config.cmake
# clang with libFuzzer's coverage instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer on
# every library the targets link; the window and the tests are left out.
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
set(CMAKE_CXX_FLAGS "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    CACHE STRING "")
set(PELI_FUZZ ON CACHE BOOL "")
set(PELI_BUILD_UI OFF CACHE BOOL "")
set(PELI_BUILD_TESTS OFF CACHE BOOL "")
set(PELI_SANITIZE OFF CACHE BOOL "")
