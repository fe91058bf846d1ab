# Shared build rules: warnings, sanitizers and one library target per folder.

set(KR_WARNINGS -Wall -Wextra -Wno-unused-parameter)

if(KR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(KR_FUZZ)
  # Instrument every library for coverage; the fuzz targets add the libFuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# kr_library(<target> [DEPS <targets...>] [SYSTEM <link items...>])
# Builds every .cpp/.c beside the CMakeLists (not tests/) into a static library.
# Include paths are rooted at the source tree: #include "zr/kernel/zrlog.h".
function(kr_library target)
  cmake_parse_arguments(KR "" "" "DEPS;SYSTEM" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    # A folder whose code is all in headers so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${KR_DEPS} ${KR_SYSTEM})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${KR_WARNINGS})
  target_link_libraries(${target} PUBLIC ${KR_DEPS} ${KR_SYSTEM})
endfunction()

# kr_tests(<target> [DEPS <targets...>] [ENVIRONMENT <VAR=value...>])
# Builds tests/*.cpp of this folder into one GoogleTest program, registered with CTest.
# Tests run with the folder's tests/ directory in KR_TEST_DIR and the build tree in KR_BUILD_DIR.
function(kr_tests target)
  if(NOT KR_TESTS)
    return()
  endif()
  cmake_parse_arguments(KR "" "" "DEPS;ENVIRONMENT" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_compile_options(${target} PRIVATE ${KR_WARNINGS})
  target_compile_definitions(${target} PRIVATE
    KR_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
    KR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KR_BUILD_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${target} PRIVATE ${KR_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "${KR_ENVIRONMENT}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# kr_fuzzer(<name> SOURCE <file> DEPS <targets...> CORPUS <dir>)
# A libFuzzer target; CTest replays the committed corpus once through it.
function(kr_fuzzer name)
  cmake_parse_arguments(KR "" "SOURCE;CORPUS" "DEPS" ${ARGN})
  add_executable(${name} ${KR_SOURCE})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${KR_DEPS})
  if(KR_TESTS)
    add_test(NAME fuzz_replay.${name}
      COMMAND ${name} -runs=0 ${KR_CORPUS})
  endif()
endfunction()

# kr_benchmark(<name> SOURCES <files...> DEPS <targets...>)
function(kr_benchmark name)
  cmake_parse_arguments(KR "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${KR_SOURCES})
  target_compile_options(${name} PRIVATE ${KR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${KR_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
