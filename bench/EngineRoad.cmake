# The whole engine road on generated K01 files (engine core only).
add_executable(bench_engineroad ${CMAKE_CURRENT_LIST_DIR}/EngineRoadBench.cpp)
target_link_libraries(bench_engineroad PRIVATE k01_genk01 k01engine)
