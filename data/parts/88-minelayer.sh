# The sample game's mine layer (data/kr/minelayer.lua, appended to kr/kr.lua after the beams):
# the enemy drone that `krpeer --mine-layer X,Y,Z` adds lays its mines (the launchers'
# "sample_mine", type 34) as objects of the player's node owned by its character id, and
# fires the launchers' seekers ("sample_missile", type 32) at the player's ship; the scripts
# give such a mine its owner's node and name the drone. No definitions of its own.
# Sourced by make_sample_data.sh with $root, $src and $out set.
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/minelayer.lua" >> "$src/kr/kr.lua"
