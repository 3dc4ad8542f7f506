k01_add_test(NAME dialogs_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DialogTestSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ErrorListTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PdfExportTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogPngTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RoadTexts.cpp ${CMAKE_CURRENT_LIST_DIR}/RoadTexts.h
  LIBS k01app PkgConfig::QPDF)
target_include_directories(dialogs_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
# The pictures of the windows stay in the build folder for a person to look at.
target_compile_definitions(dialogs_tests PRIVATE K01_DIALOG_PNG_DIR="${CMAKE_BINARY_DIR}/dialog-pictures")
