# The toolkit's hash table beside std::unordered_map, and a 300-element layout.
kr_benchmark(bench_iup SOURCES ${CMAKE_CURRENT_LIST_DIR}/iup_bench.cpp DEPS iup)
