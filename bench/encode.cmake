# Decode throughput of the archive methods (stored, LZSS, LZHUF, LZ4 framing) on text and
# binary data, beside liblz4's own LZ4_decompress_safe on the same block.
kr_benchmark(bench_encode SOURCES ${CMAKE_CURRENT_LIST_DIR}/compress_bench.cpp DEPS zr_encode)
