# Saving the input settings (config.ini through the ini service) with four scripted
# joysticks, and Debian's Python configparser writing the same keys beside it.
kr_benchmark(bench_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_bench.cpp DEPS zr_input)
