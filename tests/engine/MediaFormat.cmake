# The generator's source is compiled in directly, so the test builds without the benchmarks.
k01_add_test(NAME mediaformat_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MediaFormatTest.cpp
    ${PROJECT_SOURCE_DIR}/bench/GenK01.cpp
  LIBS k01engine)
target_include_directories(mediaformat_tests PRIVATE ${PROJECT_SOURCE_DIR}/bench)
