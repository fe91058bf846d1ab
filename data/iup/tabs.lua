-- The tab box class: iup.tabs{page, page, ...}: one page shown at a time under a bar with a
-- tab for every page that has a TABTITLE (see iuplua.lua for the object layer).
local function handles(args)
	local list = {}
	for i, child in ipairs(args) do list[i] = handleof(child) end
	return list
end

tabs = Class{
	prefix = "tabs",
	callbacks = { "help_cb", "enterwindow_cb", "getfocus_cb", "leavewindow_cb", "tabchange_cb", "k_any", "killfocus_cb" },
	consumed = nil, single = true,
	create = function(args) return Tabsv(handles(args)) end,
}
