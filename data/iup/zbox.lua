-- The zbox class: iup.zbox{...} (see iuplua.lua for the object layer).
zbox = Class{
	prefix = "zbox",
	callbacks = {  },
	consumed = nil,
	create = function(args) return Zbox() end,
}
