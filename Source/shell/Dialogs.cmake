# The dialogs of the verify road and the menu (verify type, tax number, confirmation, version,
# message list, folder browser), the error-list window and report, and the PDF export with its
# password dialog.
target_sources(k01shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ChooseVerifyType.cpp ${CMAKE_CURRENT_LIST_DIR}/ChooseVerifyType.h
  ${CMAKE_CURRENT_LIST_DIR}/DialogKit.cpp ${CMAKE_CURRENT_LIST_DIR}/DialogKit.h
  ${CMAKE_CURRENT_LIST_DIR}/DirDialog.cpp ${CMAKE_CURRENT_LIST_DIR}/DirDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/ErrorDia.cpp ${CMAKE_CURRENT_LIST_DIR}/ErrorDia.h
  ${CMAKE_CURRENT_LIST_DIR}/PassWdSetUp.cpp ${CMAKE_CURRENT_LIST_DIR}/PassWdSetUp.h
  ${CMAKE_CURRENT_LIST_DIR}/PdfExport.cpp ${CMAKE_CURRENT_LIST_DIR}/PdfExport.h
  ${CMAKE_CURRENT_LIST_DIR}/RptVeriErrLst.cpp ${CMAKE_CURRENT_LIST_DIR}/RptVeriErrLst.h
  ${CMAKE_CURRENT_LIST_DIR}/VerifyFileInfo.cpp ${CMAKE_CURRENT_LIST_DIR}/VerifyFileInfo.h
  ${CMAKE_CURRENT_LIST_DIR}/unitConfMsg.cpp ${CMAKE_CURRENT_LIST_DIR}/unitConfMsg.h
  ${CMAKE_CURRENT_LIST_DIR}/unitGetQob.cpp ${CMAKE_CURRENT_LIST_DIR}/unitGetQob.h
  ${CMAKE_CURRENT_LIST_DIR}/unitMsgDia.cpp ${CMAKE_CURRENT_LIST_DIR}/unitMsgDia.h
  ${CMAKE_CURRENT_LIST_DIR}/unitVeriVersion.cpp ${CMAKE_CURRENT_LIST_DIR}/unitVeriVersion.h
)
# The forms' .ui files (TfrmErrorDialog.ui, TfrmMsgDialog.ui) live under resources/forms.
set_property(TARGET k01shell APPEND PROPERTY AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources/forms)
