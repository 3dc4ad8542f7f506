# File protection: CRC-32, Base64, AES-256-CBC, the protected-file format and the "AES,"
# container of enciphered K01 files.
target_sources(k01engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AESCrypto.cpp ${CMAKE_CURRENT_LIST_DIR}/AESCrypto.h
  ${CMAKE_CURRENT_LIST_DIR}/AESEncrypt.cpp ${CMAKE_CURRENT_LIST_DIR}/AESEncrypt.h
  ${CMAKE_CURRENT_LIST_DIR}/Base64.cpp ${CMAKE_CURRENT_LIST_DIR}/Base64.h
  ${CMAKE_CURRENT_LIST_DIR}/CBCEncrypt.cpp ${CMAKE_CURRENT_LIST_DIR}/CBCEncrypt.h
  ${CMAKE_CURRENT_LIST_DIR}/CRC32.cpp ${CMAKE_CURRENT_LIST_DIR}/CRC32.h
  ${CMAKE_CURRENT_LIST_DIR}/ElAES.cpp ${CMAKE_CURRENT_LIST_DIR}/ElAES.h
  ${CMAKE_CURRENT_LIST_DIR}/Encrypts.cpp ${CMAKE_CURRENT_LIST_DIR}/Encrypts.h
  ${CMAKE_CURRENT_LIST_DIR}/MD5Digest.cpp ${CMAKE_CURRENT_LIST_DIR}/MD5Digest.h
  ${CMAKE_CURRENT_LIST_DIR}/ProtectionSettings.cpp ${CMAKE_CURRENT_LIST_DIR}/ProtectionSettings.h
  ${CMAKE_CURRENT_LIST_DIR}/ProtectionStreams.cpp ${CMAKE_CURRENT_LIST_DIR}/ProtectionStreams.h
)
target_link_libraries(k01engine PRIVATE OpenSSL::Crypto)

# The build tool that makes the shipped protected files; not installed.
add_executable(protect ${CMAKE_CURRENT_LIST_DIR}/tools/protect.cpp)
target_link_libraries(protect PRIVATE k01engine)

set(_k01_resources ${PROJECT_SOURCE_DIR}/resources)
set(_k01_shipped)
foreach(_pair "k01_messages.csv:k01.dat" "TaxAdd_sample.csv:TaxAdd.dat")
  string(REPLACE ":" ";" _pair "${_pair}")
  list(GET _pair 0 _plain)
  list(GET _pair 1 _protected)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${_protected}
    COMMAND protect ${_k01_resources}/${_plain} ${CMAKE_CURRENT_BINARY_DIR}/${_protected}
    DEPENDS protect ${_k01_resources}/${_plain}
    COMMENT "Protecting ${_plain} as ${_protected}"
    VERBATIM)
  list(APPEND _k01_shipped ${CMAKE_CURRENT_BINARY_DIR}/${_protected})
endforeach()
add_custom_target(k01_shipped_files ALL DEPENDS ${_k01_shipped})
install(FILES ${_k01_shipped} DESTINATION ZEL/K01)
# Where the tests find the files the build made.
set(K01_SHIPPED_FILES_DIR ${CMAKE_CURRENT_BINARY_DIR} CACHE INTERNAL "Folder of the built k01.dat and TaxAdd.dat")
