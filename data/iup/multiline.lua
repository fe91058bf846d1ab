-- The multiline class: iup.multiline{...} (see iuplua.lua for the object layer).
multiline = Class{
	prefix = "multiline",
	callbacks = { "help_cb", "caret_cb", "action", "getfocus_cb", "killfocus_cb", "leavewindow_cb", "enterwindow_cb", "k_any", "dragover_cb", "dragleave_cb", "dragresult_cb", "querycontinuedrag_cb", "drop_cb", "givefeedback_cb", "dragenter_cb" },
	consumed = nil,
	create = function(args) return MultiLine() end,
}
