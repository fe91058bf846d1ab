# Vector and matrix kernels of zr/math beside the same operations in GLM and Eigen.
find_package(Eigen3 3.3 NO_MODULE)
find_package(glm)
kr_benchmark(bench_math SOURCES ${CMAKE_CURRENT_LIST_DIR}/math_bench.cpp DEPS zr_math)
if(TARGET Eigen3::Eigen AND TARGET glm::glm)
  target_link_libraries(bench_math PRIVATE Eigen3::Eigen glm::glm)
  target_compile_definitions(bench_math PRIVATE KR_BENCH_REFERENCES=1)
endif()
