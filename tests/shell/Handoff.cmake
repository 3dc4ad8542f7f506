k01_add_test(NAME handoff_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HandoffTest.cpp
  LIBS k01app)
