# The OpenGL 4 renderer under a virtual X server (xvfb-run, LIBGL_ALWAYS_SOFTWARE=1; the
# uniform setters also with GALLIUM_NOOP=1): a large texture upload with the driver's
# reduction and mip levels beside plain glTexImage2D with glGenerateMipmap, and the program
# parameter setters beside bare glUniform4fv, and the drawing paths (CPU time per draw with
# GALLIUM_NOOP=1) beside a minimal direct-GL loop and the dynamic vertex fill beside
# glBufferSubData streaming.
if(TARGET glcore4_core)
  kr_benchmark(bench_glcore4 SOURCES ${CMAKE_CURRENT_LIST_DIR}/glcore4_bench.cpp
    ${PROJECT_SOURCE_DIR}/zr/zrgl/glcore4/tests/fakes.cpp DEPS glcore4_core)
  if(TARGET zr_supervisor)
    # The host's light records that the draws hand to the driver.
    target_link_libraries(bench_glcore4 PRIVATE zr_supervisor)
  endif()
  target_include_directories(bench_glcore4 PRIVATE ${PROJECT_SOURCE_DIR}/zr/zrgl/glcore4/tests)
endif()
