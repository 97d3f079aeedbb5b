# How every test runs: a fixed locale (the texts the tests compare are English unless a test binary is
# German on purpose, and number formatting must not follow the developer's own locale), and for window
# tests the offscreen platform with a private runtime directory; and configuration and data folders of
# the build's own.
#
#   peli_discover_tests(<target> LABEL <label> [PREFIX <p>] [TIMEOUT <s>] [LOCALE <name>] [WINDOW])
#       the GoogleTest cases of <target>, each a CTest test
#   peli_test_environment(<test>... [LOCALE <name>] [WINDOW])
#       the same environment for tests added with add_test
#
# LOCALE defaults to C.UTF-8, present on every Debian machine. gtest_discover_tests flattens a list
# given in its PROPERTIES (ENVIRONMENT "A=1;B=2" would become the property ENVIRONMENT "A=1" and a
# stray "B=2" that swallows the next property), so the environment is set by a script that CTest runs
# once the discovered tests exist.
include_guard(GLOBAL)
include(GoogleTest)

set(PELI_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/tests/xdg-runtime)
# The remembered port numbers of a test run go here, never into the developer's own configuration.
set(PELI_TEST_CONFIG_DIR ${CMAKE_BINARY_DIR}/tests/xdg-config)
# So do the settings histories of tests that do not give their own folder.
set(PELI_TEST_DATA_DIR ${CMAKE_BINARY_DIR}/tests/xdg-data)
file(MAKE_DIRECTORY ${PELI_TEST_RUNTIME_DIR})
file(CHMOD ${PELI_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The environment as a CMake list in `out`.
function(_peli_test_env out locale window)
  if(NOT locale)
    set(locale C.UTF-8)
  endif()
  set(env "LC_ALL=${locale}" "XDG_CONFIG_HOME=${PELI_TEST_CONFIG_DIR}" "XDG_DATA_HOME=${PELI_TEST_DATA_DIR}")
  if(window)
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "XDG_RUNTIME_DIR=${PELI_TEST_RUNTIME_DIR}")
  endif()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

function(peli_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOW" "LABEL;PREFIX;TIMEOUT;LOCALE" "")
  if(NOT arg_LABEL)
    message(FATAL_ERROR "peli_discover_tests(${target}): LABEL is missing")
  endif()
  set(options DISCOVERY_TIMEOUT 60 TEST_LIST ${target}_TESTS)
  if(arg_PREFIX)
    list(APPEND options TEST_PREFIX ${arg_PREFIX})
  endif()
  set(properties LABELS ${arg_LABEL})
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  gtest_discover_tests(${target} ${options} PROPERTIES ${properties})
  _peli_test_env(env "${arg_LOCALE}" "${arg_WINDOW}")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${script}
    "foreach(test IN LISTS ${target}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"${env}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

function(peli_test_environment)
  cmake_parse_arguments(PARSE_ARGV 0 arg "WINDOW" "LOCALE" "")
  _peli_test_env(env "${arg_LOCALE}" "${arg_WINDOW}")
  set_tests_properties(${arg_UNPARSED_ARGUMENTS} PROPERTIES ENVIRONMENT "${env}")
endfunction()


# Unity builds for the test programs: a test file is a few hundred lines over GoogleTest's headers and
# in the window tests Qt's, which take most of its compile time; compiled four at a time, those headers
# are read once per four files. Called once all test programs exist (tests/CMakeLists.txt). A file that
# cannot share its translation unit sets SKIP_UNITY_BUILD_INCLUSION.
option(PELI_UNITY_TESTS "Compile the test programs' files in groups (faster fresh builds)" ON)

function(_peli_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _peli_targets_below(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(peli_unity_test_programs)
  if(NOT PELI_UNITY_TESTS)
    return()
  endif()
  _peli_targets_below(${CMAKE_CURRENT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(type STREQUAL EXECUTABLE AND count GREATER 1)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
      # g++ warns of a fixture in an anonymous namespace as soon as its file is included rather than
      # compiled on its own; in a unity file every such type is still of that one translation unit.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
  endforeach()
endfunction()
