# The filing receipt report and the receipt menu.
target_sources(k01shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RptP05A4.cpp ${CMAKE_CURRENT_LIST_DIR}/RptP05A4.h
  ${CMAKE_CURRENT_LIST_DIR}/unitRptSelect.cpp ${CMAKE_CURRENT_LIST_DIR}/unitRptSelect.h
)
