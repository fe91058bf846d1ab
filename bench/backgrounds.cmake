# The load-time work of a sector background: a planet atmosphere's colours and a star field.
kr_benchmark(bench_backgrounds SOURCES ${CMAKE_CURRENT_LIST_DIR}/backgrounds_bench.cpp DEPS zr_backgrounds)
