-- iup.listdialog(...): the list dialog (needs iup.ListDialog).
function listdialog(...)
	if ListDialog then return ListDialog(...) end
	return nil
end
