# One flight-control step with mouse-look steering and flight assist (input reads, gains,
# velocity hold, steering, the ship item's clamp), beside a plain loop of the same arithmetic.
kr_benchmark(bench_flight SOURCES ${CMAKE_CURRENT_LIST_DIR}/flight_bench.cpp DEPS client)
