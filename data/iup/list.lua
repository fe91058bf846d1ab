-- The list class: iup.list{...} (see iuplua.lua for the object layer).
list = Class{
	prefix = "list",
	callbacks = { "help_cb", "caret_cb", "action", "getfocus_cb", "killfocus_cb", "edit_cb", "begindrag_cb", "k_any", "dragover_cb", "dragleave_cb", "dragresult_cb", "querycontinuedrag_cb", "drop_cb", "givefeedback_cb", "dragenter_cb" },
	consumed = nil,
	create = function(args) return List() end,
}
