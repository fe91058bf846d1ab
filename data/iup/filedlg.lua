-- The filedlg class: iup.filedlg{...} (see iuplua.lua for the object layer).
filedlg = Class{
	prefix = "filedlg",
	callbacks = {  },
	consumed = nil,
	create = function(args) return FileDlg() end,
}
