# The radar's frame pass over N ships (the model's Update with its blip classification, then
# the radar control's blip lists), beside a plain loop computing the same directions and fades.
kr_benchmark(bench_radar SOURCES ${CMAKE_CURRENT_LIST_DIR}/radar_bench.cpp DEPS zr_radar commonlua)
