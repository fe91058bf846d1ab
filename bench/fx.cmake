# The cost of one particle's step in the effect groups beside a plain loop over flat arrays.
kr_benchmark(bench_fx SOURCES ${CMAKE_CURRENT_LIST_DIR}/fx_bench.cpp DEPS zr_fx)
