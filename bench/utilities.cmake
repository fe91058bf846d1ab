# The scripts' utility tables over 1 MB from Lua (base64.Encode, zlib.crc32, SHA1), each beside
# Python's same function on the same bytes (its time per call as the counter python_ms).
kr_benchmark(bench_utilities SOURCES ${CMAKE_CURRENT_LIST_DIR}/utilities_bench.cpp DEPS client)
