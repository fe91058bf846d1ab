-- The frame class: iup.frame{...} (see iuplua.lua for the object layer).
frame = Class{
	prefix = "frame",
	callbacks = { "anim_cb" },
	consumed = { [1] = true }, single = true,
	create = function(args) return Frame(handleof(args[1])) end,
}
