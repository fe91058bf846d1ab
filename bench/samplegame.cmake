# The sample game in flight (krpeer --scenario sample, the HUD and the radar) beside the scene
# test bed's single ship, on glcore4 and zrgl in turns: frames per second of each under Xvfb on
# the software GL stack (drawing for real), their ratios (x_single_ship) and glcore4's frame
# time over zrgl's (x_zrgl). A Python driver of the program itself, run with
# `cmake --build build --target bench_samplegame`; the script, run by hand, also takes the
# renderer (glcore4, zrgl or both), the frame count and the rounds after the paths.
if(TARGET kestrune AND TARGET krpeer AND TARGET glcore4)
  add_custom_target(bench_samplegame
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/samplegame_fps.py
            ${PROJECT_SOURCE_DIR} $<TARGET_FILE:kestrune> ${PROJECT_BINARY_DIR}/drivers
            $<TARGET_FILE:tlbtool> $<TARGET_FILE:modelwriter> $<TARGET_FILE:krpeer>
    DEPENDS kestrune krpeer glcore4 tlbtool modelwriter
    USES_TERMINAL VERBATIM)
endif()
