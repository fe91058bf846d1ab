# Saving config.ini through the ini service (four scripted joysticks in a real-size file, and
# a file of 5,000 keys) beside a plain in-process writer of the same keys, in alternating
# rounds (x_peer); Debian's Python configparser as an outside reference (x_configparser).
kr_benchmark(bench_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp DEPS zr_input)
