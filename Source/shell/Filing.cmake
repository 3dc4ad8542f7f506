# The filing: communication and upload data modules, reply binding, logins and the upload road.
target_sources(k01shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TAXXSMessage.cpp ${CMAKE_CURRENT_LIST_DIR}/TAXXSMessage.h
  ${CMAKE_CURRENT_LIST_DIR}/ServiceReplies.cpp ${CMAKE_CURRENT_LIST_DIR}/ServiceReplies.h
  ${CMAKE_CURRENT_LIST_DIR}/TAXCom.cpp ${CMAKE_CURRENT_LIST_DIR}/TAXCom.h
  ${CMAKE_CURRENT_LIST_DIR}/dmUpLoad.cpp ${CMAKE_CURRENT_LIST_DIR}/dmUpLoad.h
  ${CMAKE_CURRENT_LIST_DIR}/unitCertLogin.cpp ${CMAKE_CURRENT_LIST_DIR}/unitCertLogin.h
  ${CMAKE_CURRENT_LIST_DIR}/unitAccLogin.cpp ${CMAKE_CURRENT_LIST_DIR}/unitAccLogin.h
  ${CMAKE_CURRENT_LIST_DIR}/unitCertSelect.cpp ${CMAKE_CURRENT_LIST_DIR}/unitCertSelect.h
  ${CMAKE_CURRENT_LIST_DIR}/UpLoadSteps.cpp ${CMAKE_CURRENT_LIST_DIR}/UpLoadSteps.h
)
