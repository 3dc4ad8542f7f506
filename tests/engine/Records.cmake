k01_add_test(NAME engine_records_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/IdCheckTest.cpp
  LIBS k01engine)
