-- The absolute-position box class: iup.cbox{child, child, ...}: each child at its CX, CY
-- (see iuplua.lua for the object layer).
cbox = Class{
	prefix = "cbox",
	callbacks = { "help_cb", "action", "leavewindow_cb", "resize_cb", "wheel_cb", "button_cb", "map_cb", "enterwindow_cb", "motion_cb", "keypress_cb", "k_any", "getfocus_cb", "killfocus_cb" },
	consumed = nil, single = true,
	create = function(args) return Cboxv(handlesof(args)) end,
}
