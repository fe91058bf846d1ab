-- The tree class: iup.tree{...} (see iuplua.lua for the object layer). Node attributes are
-- read and written with iup.TreeGetAttribute / iup.TreeSetAttribute (name, node id); script
-- values go on nodes with iup.TreeSetUserId and come back with iup.TreeGetUserId / TreeGetId.
tree = Class{
	prefix = "tree",
	callbacks = { "branchopen_cb", "killfocus_cb", "rename_cb", "enterwindow_cb", "executeleaf_cb", "selection_cb", "help_cb", "renamenode_cb", "getfocus_cb", "querycontinuedrag_cb", "drop_cb", "dragleave_cb", "leavewindow_cb", "dragover_cb", "showrename_cb", "givefeedback_cb", "begindrag_cb", "dragresult_cb", "branchclose_cb", "k_any", "dragenter_cb", "rightclick_cb" },
	consumed = nil,
	create = function(args) return Tree() end,
}
