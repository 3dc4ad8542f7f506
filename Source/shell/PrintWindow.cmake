# The print window with the media outer label and the media file delivery slip.
target_sources(k01shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MediaFormKit.cpp ${CMAKE_CURRENT_LIST_DIR}/MediaFormKit.h
  ${CMAKE_CURRENT_LIST_DIR}/RadioGroup.cpp ${CMAKE_CURRENT_LIST_DIR}/RadioGroup.h
  ${CMAKE_CURRENT_LIST_DIR}/RptP03A4.cpp ${CMAKE_CURRENT_LIST_DIR}/RptP03A4.h
  ${CMAKE_CURRENT_LIST_DIR}/RptP04A4.cpp ${CMAKE_CURRENT_LIST_DIR}/RptP04A4.h
  ${CMAKE_CURRENT_LIST_DIR}/VerifyPrint.cpp ${CMAKE_CURRENT_LIST_DIR}/VerifyPrint.h
)
