k01_add_test(NAME controlkit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BarcodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CaptionButtonTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogBaseTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GradBtnTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JRBEditTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JRBInputTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JRBKernelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StubKernel.h
    ${CMAKE_CURRENT_LIST_DIR}/TestKernel.cpp ${CMAKE_CURRENT_LIST_DIR}/TestKernel.h
  LIBS k01controlkit)
