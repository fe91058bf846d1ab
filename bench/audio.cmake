# The audio layer's 44.1 to 48 kHz conversion beside SDL's audio stream doing the same.
if(TARGET platform_audio)
  kr_benchmark(bench_audio SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_bench.cpp DEPS platform_audio)
endif()
