# The report layer (pages of positioned items, preview, print) and the PDF writer.
target_sources(k01platform_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PdfWriter.cpp ${CMAKE_CURRENT_LIST_DIR}/PdfWriter.h
  ${CMAKE_CURRENT_LIST_DIR}/ReportOutput.cpp ${CMAKE_CURRENT_LIST_DIR}/ReportOutput.h
  ${CMAKE_CURRENT_LIST_DIR}/ReportPages.cpp ${CMAKE_CURRENT_LIST_DIR}/ReportPages.h
)
target_link_libraries(k01platform_ui PUBLIC PkgConfig::QPDF)
target_compile_definitions(k01platform_ui PUBLIC POINTERHOLDER_TRANSITION=4)
# qpdf's headers do not build as C++20 with clang 14 and libstdc++ 12 (a vector of an
# incomplete type); the PDF writer is plain C++17, so the fuzzing build compiles it so.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/PdfWriter.cpp PROPERTIES COMPILE_OPTIONS -std=c++17)
endif()
