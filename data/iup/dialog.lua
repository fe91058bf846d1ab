-- The dialog class: iup.dialog{...} (see iuplua.lua for the object layer).
dialog = Class{
	prefix = "dialog",
	callbacks = { "help_cb", "hide_cb", "getfocus_cb", "show_cb", "close_cb", "dropfiles_cb", "killfocus_cb", "k_any", "trayclick_cb", "map_cb", "beginpan_cb", "trackpan_cb", "endpan_cb", "anim_cb", "enterwindow_cb", "leavewindow_cb" },
	consumed = { [1] = true }, single = true,
	create = function(args) return Dialog(handleof(args[1])) end,
}
