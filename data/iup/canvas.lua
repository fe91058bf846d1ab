-- The canvas class: iup.canvas{...} (see iuplua.lua for the object layer).
canvas = Class{
	prefix = "canvas",
	callbacks = { "action", "killfocus_cb", "anim_cb", "dropfiles_cb", "button_cb", "motion_cb", "wheel_cb", "scroll_cb", "help_cb", "getfocus_cb", "wom_cb", "leavewindow_cb", "resize_cb", "begindrag_cb", "map_cb", "keypress_cb", "k_any", "enterwindow_cb", "dragover_cb", "dragleave_cb", "dragresult_cb", "querycontinuedrag_cb", "drop_cb", "givefeedback_cb", "dragenter_cb" },
	consumed = nil,
	create = function(args) return Canvas() end,
}
