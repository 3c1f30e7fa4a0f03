# rodent_module(<name> [DEPS <targets>...])
# Builds every .cpp under src/<name>/ (not below a "qt" subfolder) into the static
# library rodent_<name>.  Each module is its own library so that a module's tests
# link only what that module needs, and so that the Qt-free core stays Qt-free.
function(rodent_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/src/${name}/qt/")
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(rodent_${name} STATIC ${srcs})
  target_include_directories(rodent_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(rodent_${name} PUBLIC ${M_DEPS} Threads::Threads)
endfunction()

# rodent_test(<name> [DEPS <targets>...])
# GoogleTest programs from tests/<name>/*.cpp, registered with CTest under the label <name>.
# Files named *_threads_test.cpp go into a second program, test_<name>_threads,
# labelled "<name>_threads": ./test runs those again under ThreadSanitizer.
# Each test carries one label: gtest_discover_tests flattens a list of labels
# into separate arguments, which left the tests with the first label only.
# ctest -L takes a regular expression, so "-L threads" selects every threaded
# program and "-L <name>" still selects both programs of a module.
function(rodent_test name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  set(threaded ${all})
  list(FILTER threaded INCLUDE REGEX "_threads_test\\.cpp$")
  set(plain ${all})
  list(FILTER plain EXCLUDE REGEX "_threads_test\\.cpp$")
  set(support ${plain})
  list(FILTER support EXCLUDE REGEX "_test\\.cpp$")
  _rodent_test_program(test_${name} "${plain}" "${name}" "${T_DEPS}")
  if(threaded)
    _rodent_test_program(test_${name}_threads "${threaded};${support}" "${name}_threads" "${T_DEPS}")
  endif()
endfunction()

function(_rodent_test_program target srcs label deps)
  if(NOT srcs)
    return()
  endif()
  if(RODENT_SANITIZE STREQUAL "thread" AND NOT label MATCHES "_threads$")
    return()  # the ThreadSanitizer tree builds the threaded tests only
  endif()
  add_executable(${target} ${srcs})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${deps} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(label MATCHES "_threads$")
    add_dependencies(rodent_threads_tests ${target})
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES LABELS "${label}"
    DISCOVERY_TIMEOUT 60)
endfunction()
