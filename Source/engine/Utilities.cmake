# Shared utilities: program-wide variables and helpers, system utilities, the message
# catalogue, the CSV readers and the certificate-card routines; the PIN dialog is a window.
target_sources(k01engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CSVNewParser.cpp ${CMAKE_CURRENT_LIST_DIR}/CSVNewParser.h
  ${CMAKE_CURRENT_LIST_DIR}/CSVParser.cpp ${CMAKE_CURRENT_LIST_DIR}/CSVParser.h
  ${CMAKE_CURRENT_LIST_DIR}/QuendraMessages.cpp ${CMAKE_CURRENT_LIST_DIR}/QuendraMessages.h
  ${CMAKE_CURRENT_LIST_DIR}/TAXCardSecurityClientLib.cpp ${CMAKE_CURRENT_LIST_DIR}/TAXCardSecurityClientLib.h
  ${CMAKE_CURRENT_LIST_DIR}/TAXFunSys.cpp ${CMAKE_CURRENT_LIST_DIR}/TAXFunSys.h
  ${CMAKE_CURRENT_LIST_DIR}/TAXVar.cpp ${CMAKE_CURRENT_LIST_DIR}/TAXVar.h
)
target_link_libraries(k01engine PUBLIC nlohmann_json::nlohmann_json PRIVATE ${CMAKE_DL_LIBS})

list(APPEND K01ENGINE_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TfmInputPIN.cpp ${CMAKE_CURRENT_LIST_DIR}/TfmInputPIN.h
)
# The forms' .ui files live under resources/forms.
list(APPEND CMAKE_AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/resources/forms)
