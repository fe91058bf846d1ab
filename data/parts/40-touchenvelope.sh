# The touch regions' sensitivity envelope envelope/joystick.mot: one channel over the stick
# length 0 .. 1, a gentle S-curve (soft around the centre, steeper in the middle, easing into
# full deflection), written in the engine's envelope text format: "DREN", channels, keys,
# minimum, maximum, time offset, then per key its value line and its "time linear tension
# continuity bias" line, then the end mode.
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/envelope"
{
  printf 'DREN\n1\n5\n0\n1\n0\n'
  for key in "0 0" "0.25 0.1" "0.5 0.45" "0.75 0.85" "1 1"; do  # time value
    set -- $key
    printf '%s\n%s 0 0 0 0\n' "$2" "$1"
  done
  printf 'end 0\n'
} > "$src/envelope/joystick.mot"
