# The toolkit's Lua callback bridge: a trampoline call into iup.callbackhandler beside a plain
# lua_pcall of the same Lua function.
kr_benchmark(bench_iuplua SOURCES ${CMAKE_CURRENT_LIST_DIR}/iuplua_bench.cpp DEPS iuplua5)
