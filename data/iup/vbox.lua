-- The vbox class: iup.vbox{...} (see iuplua.lua for the object layer).
vbox = Class{
	prefix = "vbox",
	callbacks = {  },
	consumed = nil,
	create = function(args) return Vbox() end,
}
