-- The radar display class: iup.radar{...} (see iuplua.lua for the object layer).
radar = Class{
	prefix = "radar",
	callbacks = {},
	consumed = nil,
	create = function(args) return Radar() end,
}
