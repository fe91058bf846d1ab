-- The button class: iup.button{...} (see iuplua.lua for the object layer).
button = Class{
	prefix = "button",
	callbacks = { "action", "killfocus_cb", "anim_cb", "enterwindow_cb", "help_cb", "leavewindow_cb", "button_cb", "getfocus_cb", "k_any", "begindrag_cb", "dragover_cb", "dragleave_cb", "dragresult_cb", "querycontinuedrag_cb", "drop_cb", "givefeedback_cb", "dragenter_cb" },
	consumed = nil,
	create = function(args) return Button(args.title, nil) end,
}
