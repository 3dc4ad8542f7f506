k01_add_test(NAME structfile_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/StructFileTest.cpp
  LIBS k01engine)
