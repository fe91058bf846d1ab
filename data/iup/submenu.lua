-- The submenu class: iup.submenu{...} (see iuplua.lua for the object layer).
submenu = Class{
	prefix = "submenu",
	callbacks = { "help_cb", "open_cb", "menuclose_cb" },
	consumed = { [1] = true }, single = true,
	create = function(args) return Submenu(args.title, handleof(args[1])) end,
}
