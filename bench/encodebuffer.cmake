# EncodeBuffer encode and decode throughput on a mix of object states and events, beside zlib's
# inflate on raw field bytes of the same count as a ballpark for a Huffman decoder.
find_package(ZLIB REQUIRED)
kr_benchmark(bench_encodebuffer SOURCES ${CMAKE_CURRENT_LIST_DIR}/encodebuffer_bench.cpp
  DEPS zr_encode ZLIB::ZLIB)
