# The station's ships (data/kr/ships.lua, appended to kr/kr.lua after the beams): the second
# ship item the player can choose when docked, the Kestrel Lancer, a fit of the Kestrel's hull
# (the object "sample_ship", so no type id moves) with the laser, the lightning and the locking
# beam on its weapon groups: the laser primary (Space), the lightning secondary (group 6, F),
# the locking beam tertiary (group 12, G). Its add-on items come with the server's ship change.
# Sourced by make_sample_data.sh with $root, $src and $out set.
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/ships.lua" >> "$src/kr/kr.lua"

cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- The Kestrel Lancer: the second ship of Tarn Station (an item type by its name's hash, like
-- every item's).
item("sample_lancer_item", "ship", "0", { Name = "Kestrel Lancer", ship = "sample_ship", Volume = "0",
	DefaultWeaponGroups = "0=Gun Port|2=Nose Arc Port|5=Nose Lock Port" })
LUA
