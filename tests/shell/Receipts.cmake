k01_add_test(NAME receipts_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReceiptsTest.cpp
  LIBS k01filing PkgConfig::QPDF)
# The receipt's page picture stays in the build folder for a person to look at.
target_compile_definitions(receipts_tests PRIVATE K01_DIALOG_PNG_DIR="${CMAKE_BINARY_DIR}/receipt-pictures")
target_compile_definitions(receipts_tests PRIVATE K01_SHIPPED_FILES_DIR="${K01_SHIPPED_FILES_DIR}")
add_dependencies(receipts_tests k01_shipped_files)
