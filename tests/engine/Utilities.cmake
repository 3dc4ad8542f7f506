k01_add_test(NAME utilities_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CsvReadersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FunSysTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageCatalogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TaxVarTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TraceViewerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UtilityTestSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/WorkCopyTest.cpp
  LIBS k01engine)

k01_add_test(NAME card_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CardWrapperTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FakeCardClient.h
    ${CMAKE_CURRENT_LIST_DIR}/SoftHsmCardTest.cpp
  LIBS k01engine_ui OpenSSL::Crypto)
