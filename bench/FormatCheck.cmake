# The generator of K01 files and the benchmark of the format check (engine core only).
add_library(k01_genk01 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GenK01.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GenK01.h
)
target_include_directories(k01_genk01 PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(k01_genk01 PUBLIC k01engine)

add_executable(gen_k01 ${CMAKE_CURRENT_LIST_DIR}/gen_k01.cpp)
target_link_libraries(gen_k01 PRIVATE k01_genk01)

add_executable(bench_formatcheck ${CMAKE_CURRENT_LIST_DIR}/FormatCheckBench.cpp)
target_link_libraries(bench_formatcheck PRIVATE k01_genk01 k01engine)
