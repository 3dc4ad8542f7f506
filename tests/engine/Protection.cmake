k01_add_test(NAME protection_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ProtectionTestSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/ProtectionCodecsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProtectionAesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProtectionFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProtectionK01Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProtectionFuzzTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProtectionShippedTest.cpp
  LIBS k01engine OpenSSL::Crypto ZLIB::ZLIB)
target_compile_definitions(protection_tests PRIVATE
  K01_SHIPPED_FILES_DIR="${K01_SHIPPED_FILES_DIR}"
  K01_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
add_dependencies(protection_tests k01_shipped_files)
