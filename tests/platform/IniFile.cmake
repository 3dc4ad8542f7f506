k01_add_test(NAME inifile_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/IniFileTest.cpp
  LIBS k01platform)
