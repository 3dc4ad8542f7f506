k01_add_test(NAME structfile_compact_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/StructFileCompactTest.cpp
  LIBS k01engine)
