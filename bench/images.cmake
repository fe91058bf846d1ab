# The image readers, block decoders, resampling and PNG writer, each side by side with a
# peer library in one run (counter "ratio" = our rate / the peer's).
find_library(SQUISH_LIBRARY squish)
if(SQUISH_LIBRARY)
  kr_benchmark(bench_images SOURCES ${CMAKE_CURRENT_LIST_DIR}/images_bench.cpp DEPS zr_supervisor ${SQUISH_LIBRARY})
  target_include_directories(bench_images PRIVATE /usr/include/stb)
endif()
