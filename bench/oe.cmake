# The object engine's tick and the object network state coding.
kr_benchmark(bench_oe SOURCES ${CMAKE_CURRENT_LIST_DIR}/oe_bench.cpp DEPS zr_oe)
