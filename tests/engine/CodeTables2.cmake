k01_add_test(NAME codetables2_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CodeTableFilesTest.cpp
  LIBS k01engine)
