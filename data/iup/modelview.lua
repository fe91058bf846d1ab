-- The model view class: iup.modelview{...} (see iuplua.lua for the object layer).
modelview = Class{
	prefix = "modelview",
	callbacks = { "dragenter_cb", "dragover_cb", "dragleave_cb", "drop_cb", "querycontinuedrag_cb", "givefeedback_cb", "dragresult_cb", "enterwindow_cb", "leavewindow_cb" },
	consumed = nil,
	create = function(args) return Modelview() end,
}
