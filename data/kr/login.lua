-- The sample login dialog, appended to kr/kr.lua: at START a dialog "Kestrune" asks for a
-- name and a password (masked) and logs in through zrnet with the server of config.ini
-- ([Sample] server, default 127.0.0.1); the server's answer is shown under the buttons.
-- "Log in" is the dialog's default button, so Enter in a field logs in too; "Quit" ends the
-- program. The password is handed to zrnet only; it is never printed or kept.

local startupProcessEvent = ProcessEvent

local function sampleSetting(key, default)
	local f = io.open("config.ini", "r")
	if not f then return default end
	local section
	for line in f:lines() do
		line = line:gsub("\r$", "")
		local s = line:match("^%s*%[(.-)%]")
		if s then
			section = s
		elseif section == "Sample" then
			local k, v = line:match("^%s*([^=]-)%s*=%s*(.-)%s*$")
			if k == key and v ~= "" then
				f:close()
				return v
			end
		end
	end
	f:close()
	return default
end

login = {}

function login.Submit()
	local name = login.name.VALUE or ""
	local password = ""
	if iup.RetrievePassword then
		password = iup.RetrievePassword(login.password.handle) or ""
	end
	login.result.TITLE = "Logging in..."
	print("sample: logging in as " .. name)
	zrnet.Connect(sampleSetting("server", "127.0.0.1"), name, password)
	return iup.DEFAULT
end

function login.Show()
	login.name = iup.text{ expand = "HORIZONTAL", size = "160" }
	login.password = iup.text{ expand = "HORIZONTAL", size = "160", password = "YES" }
	login.result = iup.label{ title = "", expand = "HORIZONTAL" }
	-- The buttons have no skin image: a plain light face, so their titles are dark.
	login.button = iup.button{ title = "Log in", fgcolor = "16 16 16", action = function() return login.Submit() end }
	login.quit = iup.button{ title = "Quit", fgcolor = "16 16 16", action = function() Game.Quit() return iup.DEFAULT end }
	iup.SetHandle("LoginButton", login.button.handle)
	login.dialog = iup.dialog{
		iup.vbox{
			iup.hbox{ iup.label{ title = "Name", size = "80" }, login.name, gap = "4" },
			iup.hbox{ iup.label{ title = "Password", size = "80" }, login.password, gap = "4" },
			iup.hbox{ iup.fill{}, login.button, login.quit, gap = "8" },
			login.result,
			gap = "6", margin = "10x10",
		},
		title = "Kestrune",
		defaultenter = "LoginButton",
	}
	login.dialog:show()
	login.name:setfocus()
end

-- The outcome of zrnet.Connect: 35 accepted, 1 refused or failed, 60 deferred, 4 lost; the
-- buffer starts with the server's text.
function ServerNotify(kind, buffer)
	if not (login.result and buffer) then return end
	if kind == 35 or kind == 1 or kind == 60 or kind == 4 then
		buffer:BeginRead()
		local text = buffer:GetString(5)
		login.result.TITLE = text
		print("sample: server says " .. text)
	end
end

function ProcessEvent(name, arg)
	if startupProcessEvent then startupProcessEvent(name, arg) end
	if name == "START" and iup and iup.dialog then
		login.Show()
	end
end
