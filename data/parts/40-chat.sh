# The chat filter's word lists: dat/profanity.txt (words to hide) and dat/nonprofanity.txt
# (longer harmless words that begin with one of them and stay readable). A word stands on
# every other line, in lower case; the line after each word is not read.
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/dat"
: > "$src/dat/profanity.txt"
for word in darn heck frak ass; do
  printf '%s\n\n' "$word" >> "$src/dat/profanity.txt"
done
: > "$src/dat/nonprofanity.txt"
for word in assist assistant assume assemble assert asset heckle; do
  printf '%s\n\n' "$word" >> "$src/dat/nonprofanity.txt"
done
