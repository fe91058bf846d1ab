-- The label class: iup.label{...} (see iuplua.lua for the object layer).
label = Class{
	prefix = "label",
	callbacks = { "leavewindow_cb", "anim_cb", "begindrag_cb", "enterwindow_cb", "dragover_cb", "dragleave_cb", "dragresult_cb", "querycontinuedrag_cb", "drop_cb", "givefeedback_cb", "dragenter_cb" },
	consumed = nil,
	create = function(args) return Label(args.title) end,
}
