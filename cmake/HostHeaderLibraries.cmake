# CLI11 and nlohmann/json for a cross build. Both are header-only and the same for every target, so
# the Debian packages' headers serve the MinGW build too. Their own CMake packages cannot be used: they
# name /usr/include, which would put the host's C library headers before the target's. So only the two
# headers' folders are linked into a folder of the build, and a small package of our own for each
# offers them under the targets the real packages define; find_package() then finds those.
find_path(PELI_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(PELI_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)

set(_peli_host ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_peli_host}/include)
file(CREATE_LINK ${PELI_CLI11_INCLUDE}/CLI ${_peli_host}/include/CLI SYMBOLIC)
file(CREATE_LINK ${PELI_JSON_INCLUDE}/nlohmann ${_peli_host}/include/nlohmann SYMBOLIC)

# <package> <target> <version>
function(_peli_header_package package target version)
  set(dir ${_peli_host}/${package})
  file(WRITE ${dir}/${package}Config.cmake
    "if(NOT TARGET ${target})\n"
    "  add_library(${target} INTERFACE IMPORTED)\n"
    "  target_include_directories(${target} SYSTEM INTERFACE \"${_peli_host}/include\")\n"
    "endif()\n")
  file(WRITE ${dir}/${package}ConfigVersion.cmake
    "set(PACKAGE_VERSION ${version})\n"
    "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
    "if(PACKAGE_FIND_VERSION_MAJOR AND NOT PACKAGE_FIND_VERSION_MAJOR EQUAL ${version})\n"
    "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
    "endif()\n")
  set(${package}_DIR ${dir} CACHE PATH "" FORCE)
endfunction()
_peli_header_package(CLI11 CLI11::CLI11 2)
_peli_header_package(nlohmann_json nlohmann_json::nlohmann_json 3)
