# The program's version record, compiled in from these values: the file version and the
# product version of the program file (major.minor.release.build, each 0 to 65535). Start-up
# derives TaxVersion ("1.05") and TaxVerDate ("1140523") from the product version.
set(K01_FILE_VERSION_MAJOR 1)
set(K01_FILE_VERSION_MINOR 5)
set(K01_FILE_VERSION_RELEASE 114)
set(K01_FILE_VERSION_BUILD 523)
set(K01_PRODUCT_VERSION_MAJOR ${K01_FILE_VERSION_MAJOR})
set(K01_PRODUCT_VERSION_MINOR ${K01_FILE_VERSION_MINOR})
set(K01_PRODUCT_VERSION_RELEASE ${K01_FILE_VERSION_RELEASE})
set(K01_PRODUCT_VERSION_BUILD ${K01_FILE_VERSION_BUILD})
configure_file(${CMAKE_CURRENT_LIST_DIR}/ProgramVersion.h.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/ProgramVersion.h @ONLY)

target_sources(k01engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/VerCtrls.cpp ${CMAKE_CURRENT_LIST_DIR}/VerCtrls.h
  ${CMAKE_CURRENT_LIST_DIR}/WaitIndicator.cpp ${CMAKE_CURRENT_LIST_DIR}/WaitIndicator.h
  ${CMAKE_CURRENT_BINARY_DIR}/generated/ProgramVersion.h
)
target_include_directories(k01engine PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)

# The wait form, a window of the engine.
list(APPEND K01ENGINE_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ZELWSWait.cpp ${CMAKE_CURRENT_LIST_DIR}/ZELWSWait.h
)
