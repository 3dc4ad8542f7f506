k01_add_test(NAME printwin_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MediaFormsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrintWindowTest.cpp
  LIBS k01app PkgConfig::QPDF)
target_include_directories(printwin_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
# The window's picture lies beside the other dialogs' pictures in the build folder.
target_compile_definitions(printwin_tests PRIVATE
  K01_SHIPPED_FILES_DIR="${K01_SHIPPED_FILES_DIR}"
  K01_FORM_PNG_DIR="${CMAKE_BINARY_DIR}/form-pictures"
  K01_DIALOG_PNG_DIR="${CMAKE_BINARY_DIR}/dialog-pictures")
add_dependencies(printwin_tests k01_shipped_files)
