k01_add_test(NAME mainroad_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PRC117Test.cpp
  LIBS k01shell)
target_include_directories(mainroad_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../engine)
