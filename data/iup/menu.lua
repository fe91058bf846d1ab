-- The menu class: iup.menu{...} (see iuplua.lua for the object layer).
menu = Class{
	prefix = "menu",
	callbacks = { "help_cb", "open_cb", "menuclose_cb" },
	consumed = nil,
	create = function(args) return Menu() end,
}
