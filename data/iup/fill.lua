-- The fill class: iup.fill{...} (see iuplua.lua for the object layer).
fill = Class{
	prefix = "fill",
	callbacks = {  },
	consumed = nil,
	create = function(args) return Fill() end,
}
