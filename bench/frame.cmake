# A scene frame of 2,000 and of 8,000 posted mesh objects under a virtual X server (xvfb-run,
# LIBGL_ALWAYS_SOFTWARE=1, GALLIUM_NOOP=1: CPU time), drawn by the OpenGL 4 renderer
# directly and through the render proxies, beside a plain GL loop on the same geometry and the
# same loop on the renderer's own material program.
if(TARGET glcore4_core)
  kr_benchmark(bench_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp
    ${PROJECT_SOURCE_DIR}/zr/zrgl/glcore4/tests/fakes.cpp DEPS glcore4_core zr_supervisor)
  target_include_directories(bench_frame PRIVATE ${PROJECT_SOURCE_DIR}/zr/zrgl/glcore4/tests)
endif()
