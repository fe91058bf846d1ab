# The toolkit's hash table beside std::unordered_map, and a 300-element dialog's layout,
# mapping onto widgets and refresh (the widgets' sample content is made from data/parts).
kr_benchmark(bench_iup SOURCES ${CMAKE_CURRENT_LIST_DIR}/iup_bench.cpp DEPS iup)
target_compile_definitions(bench_iup PRIVATE KR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
