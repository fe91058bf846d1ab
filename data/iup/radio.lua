-- The radio class: iup.radio{...} (see iuplua.lua for the object layer).
radio = Class{
	prefix = "radio",
	callbacks = { "getfocus_cb", "k_any", "help_cb", "killfocus_cb" },
	consumed = { [1] = true }, single = true,
	create = function(args) return Radio(handleof(args[1])) end,
}
