# Filling a list box with rows and laying them out, and moving the pointer over it.
kr_benchmark(bench_listbox SOURCES ${CMAKE_CURRENT_LIST_DIR}/listbox_bench.cpp
  DEPS zr_zriface zr_supervisor zr_archive zr_kernel)
