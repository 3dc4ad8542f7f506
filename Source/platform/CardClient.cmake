# The certificate-card client: PKCS#11 through libp11, certificates and signatures with OpenSSL.
target_sources(k01platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CardClient.cpp ${CMAKE_CURRENT_LIST_DIR}/CardClient.h
  ${CMAKE_CURRENT_LIST_DIR}/P11Adapter.cpp ${CMAKE_CURRENT_LIST_DIR}/P11Adapter.h
  ${CMAKE_CURRENT_LIST_DIR}/Pkcs11CardClient.cpp ${CMAKE_CURRENT_LIST_DIR}/Pkcs11CardClient.h
)
target_link_libraries(k01platform PRIVATE PkgConfig::P11 OpenSSL::Crypto)
