-- The hbox class: iup.hbox{...} (see iuplua.lua for the object layer).
hbox = Class{
	prefix = "hbox",
	callbacks = {  },
	consumed = nil,
	create = function(args) return Hbox() end,
}
