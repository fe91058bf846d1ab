-- The navigation map class: iup.navmap{...} (see iuplua.lua for the object layer).
navmap = Class{
	prefix = "navmap",
	callbacks = { "help_cb", "click_cb", "enteritem_cb", "mouseover_cb", "getfocus_cb", "k_any", "leaveitem_cb", "killfocus_cb" },
	consumed = nil,
	create = function(args) return Navmap() end,
}
