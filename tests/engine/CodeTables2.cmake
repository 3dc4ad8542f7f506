k01_add_test(NAME codetables2_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CodeTableFilesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DmPageFilesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValidatorsTest.cpp
  LIBS k01engine)
target_compile_definitions(codetables2_tests PRIVATE
  K01_SHIPPED_FILES_DIR="${K01_SHIPPED_FILES_DIR}"
  K01_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
add_dependencies(codetables2_tests k01_shipped_files)
