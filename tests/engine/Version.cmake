k01_add_test(NAME engine_version_wait_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/VersionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaitFormTest.cpp
  LIBS k01engine_ui)
