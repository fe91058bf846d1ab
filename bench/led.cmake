# Loading a large generated dialog-description file beside compiling the equivalent Lua table
# constructor.
kr_benchmark(bench_led SOURCES ${CMAKE_CURRENT_LIST_DIR}/led_bench.cpp DEPS iup commonlua)
