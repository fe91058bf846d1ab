# The Kestrel's armour plate: a passive add-on (kind 7: no behaviour, its grid values and icon
# only) on the ship's "Hull Plate Port" (the model's "HullPlateNode" under the belly, after the
# other port nodes; port type 6, so that it sorts after every other port and leaves their indices
# as they were), in no weapon group; krpeer's ship grant carries its item (1015).
# Sourced by make_sample_data.sh with $root, $src and $out set.
cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- The armour plate: a passive add-on, nothing to fire or trigger.
OManager.AddAddonDef("armour_plate", { Type = "7", GridUsage = "1" })
item("armour_plate_item", "addon", "0", { Name = "Armour plate", AddOn = "armour_plate", DefLoc = "Hull Plate Port",
	Volume = "2", Mass = "3" })
LUA
