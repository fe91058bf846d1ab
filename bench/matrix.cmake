# Filling a 200 x 10 matrix from Lua beside a plain loop that fills the same list box with
# labels directly (the widgets' sample content is made from data/parts).
kr_benchmark(bench_matrix SOURCES ${CMAKE_CURRENT_LIST_DIR}/matrix_bench.cpp DEPS iuplua5 zr_zriface)
target_compile_definitions(bench_matrix PRIVATE KR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
