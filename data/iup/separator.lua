-- The separator class: iup.separator{...} (see iuplua.lua for the object layer).
separator = Class{
	prefix = "separator",
	callbacks = {  },
	consumed = nil,
	create = function(args) return Separator() end,
}
