-- The toggle class: iup.toggle{...} (see iuplua.lua for the object layer).
toggle = Class{
	prefix = "toggle",
	callbacks = { "help_cb", "action", "getfocus_cb", "leavewindow_cb", "k_any", "enterwindow_cb", "killfocus_cb" },
	consumed = nil,
	create = function(args) return Toggle(args.title, nil) end,
}
