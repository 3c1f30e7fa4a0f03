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

# rodent_test(<name> [DEPS <targets>...] [LABELS <labels>...])
# One GoogleTest executable from tests/<name>/*.cpp, registered with CTest.
function(rodent_test name)
  cmake_parse_arguments(T "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  gtest_discover_tests(test_${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES LABELS "${name};${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()
