# Helpers that pick up sources by folder, so a new file needs no edit here.

# calderix_glob(<var> <dir> <pattern>...): sorted list of files below <dir>.
function(calderix_glob out dir)
  set(files)
  foreach(pattern IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/${pattern})
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# calderix_test_suite(<name> <label> <sources...>): one GoogleTest binary registered with CTest.
function(calderix_test_suite name label)
  if(NOT ARGN)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE calderix_core calderix_testing GTest::gtest GTest::gmock)
  target_precompile_headers(${name} REUSE_FROM calderix_testing)
  # Test files of one folder share most of their templates (GoogleTest, Asio, JSON): compiling
  # them up to sixteen at a time as one unit saves most of that repeated work.
  # (GCC takes the included files for headers and warns about their anonymous namespaces.)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${CALDERIX_UNITY} UNITY_BUILD_BATCH_SIZE ${CALDERIX_TEST_UNITY_BATCH})
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  # Suites whose tests pause or kill clients of a shared server take turns on it.
  set(lock)
  if(name STREQUAL "itest_valkey")
    set(lock RESOURCE_LOCK redis-server)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ${lock} LABELS ${label} ENVIRONMENT "CALDERIX_SOURCE_DIR=${CMAKE_SOURCE_DIR};CALDERIX_BINARY_DIR=${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
