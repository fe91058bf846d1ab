-- The text class: iup.text{...} (see iuplua.lua for the object layer).
text = Class{
	prefix = "text",
	callbacks = { "help_cb", "caret_cb", "action", "leavewindow_cb", "killfocus_cb", "enterwindow_cb", "getfocus_cb", "k_any", "dragover_cb", "dragleave_cb", "dragresult_cb", "querycontinuedrag_cb", "drop_cb", "givefeedback_cb", "dragenter_cb" },
	consumed = nil,
	create = function(args) return Text(nil) end,
}
