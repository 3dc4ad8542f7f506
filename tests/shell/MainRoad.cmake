k01_add_test(NAME mainroad_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PRC117Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StartUpTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VerifyRoadTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/filing/FilingService.cpp
  LIBS k01app k01_loopback)
target_include_directories(mainroad_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine ${PROJECT_SOURCE_DIR}/tests/filing)
target_compile_definitions(mainroad_tests PRIVATE K01_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
