k01_add_test(NAME reports_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReportPagesTest.cpp
  LIBS k01platform_ui PkgConfig::QPDF)
