-- The timer class: iup.timer{...} (see iuplua.lua for the object layer).
timer = Class{
	prefix = "timer",
	callbacks = { "action_cb" },
	consumed = nil,
	create = function(args) return Timer() end,
}
