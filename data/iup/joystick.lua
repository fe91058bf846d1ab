-- The joystick axis calibrator class: iup.joystick{...} (see iuplua.lua for the object layer).
joystick = Class{
	prefix = "joystick",
	callbacks = { "action" },
	consumed = nil,
	create = function(args) return Joystick() end,
}
