# The Lua bindings: an engine-to-Lua event call and a vector method call from a script.
kr_benchmark(bench_lua SOURCES ${CMAKE_CURRENT_LIST_DIR}/lua_bench.cpp DEPS commonlua)
