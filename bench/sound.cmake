# The sound sources' mixing of one 4096-frame block (static samples, mono and stereo).
kr_benchmark(bench_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp DEPS zr_supervisor)
