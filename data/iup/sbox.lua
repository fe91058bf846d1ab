-- The split box class: iup.sbox{child, direction = "EAST"|"WEST"|"NORTH"|"SOUTH"}: the child
-- with a bar the user drags to resize it (see iuplua.lua for the object layer).
sbox = Class{
	prefix = "sbox",
	callbacks = {  },
	consumed = { [1] = true }, single = true,
	create = function(args) return Sbox(handleof(args[1])) end,
}
