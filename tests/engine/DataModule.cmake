k01_add_test(NAME datamodule_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/K01Fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/DataModuleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ErrorListTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ContentRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/K01VerificationTest.cpp
  LIBS k01engine)
