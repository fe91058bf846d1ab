-- The item class: iup.item{...} (see iuplua.lua for the object layer).
item = Class{
	prefix = "item",
	callbacks = { "help_cb", "action", "highlight_cb", "getfocus_cb", "k_any", "killfocus_cb" },
	consumed = nil,
	create = function(args) return Item(args.title, nil) end,
}
