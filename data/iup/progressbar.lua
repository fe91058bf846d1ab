-- The progress bar class: iup.progressbar{...} (see iuplua.lua for the object layer).
progressbar = Class{
	prefix = "progressbar",
	callbacks = { "enterwindow_cb", "leavewindow_cb" },
	consumed = nil,
	create = function(args) return Progressbar() end,
}
