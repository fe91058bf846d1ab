-- The matrix class: iup.matrix{...} (see iuplua.lua for the object layer). Cells are read and
-- written with iup.MatrixGetCell / iup.MatrixSetCell (line, column; lines count from 1) or as
-- the attributes "L:C"; per-cell attributes with iup.MatrixSetAttribute (name, line, column).
matrix = Class{
	prefix = "matrix",
	callbacks = { "mousemove_cb", "action", "dragresult_cb", "killfocus_cb", "bgcolor_cb", "leaveitem_cb", "enterwindow_cb", "leavewindow_cb", "button_cb", "value_cb", "dropcheck_cb", "scroll_cb", "help_cb", "dropselect_cb", "draw_cb", "edition_cb", "getfocus_cb", "dragleave_cb", "givefeedback_cb", "value_edit_cb", "enteritem_cb", "drop_cb", "querycontinuedrag_cb", "fgcolor_cb", "dragover_cb", "k_any", "dragenter_cb", "click_cb" },
	consumed = nil,
	create = function(args) return Matrix() end,
}
