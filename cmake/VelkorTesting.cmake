# velkor_add_test(NAME SOURCES... [LIBS ...] [PROPERTIES ...])
# One GoogleTest executable per area; its cases are registered with ctest one by one.
# PROPERTIES are extra ctest properties of every case (e.g. RESOURCE_LOCK).
# Every suite links the shared helpers of tests/support/ (velkor-test-support).
# VELKOR_TEST_UNITY_BATCH files of a program compile as one; 0 compiles each
# program as one, which shows every clash of names between its files at once.
set(VELKOR_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together (0: a whole program)")
function(velkor_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE velkorcore velkor-test-support GTest::gtest GTest::gtest_main ${ARG_LIBS})
  # Test code compiles at -O1 with line tables only: about half the compile
  # time and memory of -O2 -g, and the same floating-point results (the
  # library itself keeps the build type's optimisation). Debug builds keep -O0 -g.
  target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1 -g1>)
  # Several files of a program compile as one (see DEVELOPERS.md). GCC then
  # sees fixtures in the anonymous namespace of every file but the first as
  # coming from a header and warns about the tests derived from them; within
  # one test program that is harmless.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELKOR_TEST_UNITY_BATCH})
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  # Data files the tests read live in the repository (tests/data/), so that a
  # clone alone passes.
  target_compile_definitions(${name} PRIVATE VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 ${ARG_PROPERTIES})
endfunction()
