-- iup.alarm(title, message, b1, b2, b3): the alarm dialog's number (needs iup.Alarm).
function alarm(title, message, b1, b2, b3)
	if Alarm then return Alarm(title, message, b1, b2, b3) end
	return nil
end
