-- The tab box class: iup.tabs{page, page, ...}: one page shown at a time under a bar with a
-- tab for every page that has a TABTITLE (see iuplua.lua for the object layer).
tabs = Class{
	prefix = "tabs",
	callbacks = { "help_cb", "enterwindow_cb", "getfocus_cb", "leavewindow_cb", "tabchange_cb", "k_any", "killfocus_cb" },
	consumed = nil, single = true,
	create = function(args) return Tabsv(handlesof(args)) end,
}
