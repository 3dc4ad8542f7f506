# The loopback HTTPS server of the filing tests, and the tests of the archive, the HTTPS
# transport and the network components.
if(NOT TARGET PkgConfig::HTTPLIB)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

add_library(k01_loopback STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LoopbackServer.cpp ${CMAKE_CURRENT_LIST_DIR}/LoopbackServer.h
)
target_include_directories(k01_loopback PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(k01_loopback PUBLIC k01_common Qt6::Core PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)

k01_add_test(NAME filingbase_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ZLIBArchiveTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HttpTransportTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetComponentsTest.cpp
  LIBS k01filingcore k01_loopback ZLIB::ZLIB)
