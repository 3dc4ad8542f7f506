k01_add_test(NAME platform_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TextCompatTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilesAndSettingsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SavesAndFoldersTest.cpp
  LIBS k01platform)
