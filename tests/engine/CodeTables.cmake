k01_add_test(NAME codetables_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CodeTableFieldsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CodeTablesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordStreamTest.cpp
  LIBS k01engine)
