# The filing road against the loopback service: reply document, request parameters, logins,
# query, piecewise upload and receipt file.
k01_add_test(NAME filing_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FilingService.cpp ${CMAKE_CURRENT_LIST_DIR}/FilingService.h
    ${CMAKE_CURRENT_LIST_DIR}/FilingTestSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/LoginTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TaxComTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UploadCtrlsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UploadFilingTest.cpp
  LIBS k01app k01_loopback)
target_include_directories(filing_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
target_compile_definitions(filing_tests PRIVATE K01_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
