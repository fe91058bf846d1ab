# The reference renderer under a virtual X server (xvfb-run, LIBGL_ALWAYS_SOFTWARE=1; the
# drawing also with GALLIUM_NOOP=1): mip chains of its upload beside gluBuild2DMipmaps, one
# repeated textured primitive (CPU time per draw, draws counted by the driver) and 50,000
# billboards in one primitive.
if(TARGET refgl_core)
  kr_benchmark(bench_refgl SOURCES ${CMAKE_CURRENT_LIST_DIR}/refgl_bench.cpp
    ${PROJECT_SOURCE_DIR}/zr/zrgl/refgl/tests/services.cpp DEPS refgl_core zr_supervisor)
  target_include_directories(bench_refgl PRIVATE ${PROJECT_SOURCE_DIR}/zr/zrgl/refgl/tests)
endif()
