# The receipt files, the filing receipt report and the receipt menu.
target_sources(k01shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ReceiptFiles.cpp ${CMAKE_CURRENT_LIST_DIR}/ReceiptFiles.h
  ${CMAKE_CURRENT_LIST_DIR}/RptP05A4.cpp ${CMAKE_CURRENT_LIST_DIR}/RptP05A4.h
  ${CMAKE_CURRENT_LIST_DIR}/unitRptSelect.cpp ${CMAKE_CURRENT_LIST_DIR}/unitRptSelect.h
)
