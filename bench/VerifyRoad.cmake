# The verify road as the program runs it (main window, wait form, event pump) against the
# engine road alone, on the same generated file.
add_executable(bench_verifyroad ${CMAKE_CURRENT_LIST_DIR}/VerifyRoadBench.cpp)
target_link_libraries(bench_verifyroad PRIVATE k01_genk01 k01app)
