-- The sample login dialog, appended to kr/kr.lua: at START, over a starry sky, a dialog
-- "Kestrune" asks for a name and a password (masked) and logs in through zrnet with the
-- server of config.ini ([Sample] server, default 127.0.0.1, and port, default the game
-- server's port 21141; a port that is not one from 1 to 65535 is refused with a line under
-- the buttons and no login goes out); the server's answer is shown
-- under the buttons; after a refusal the password field is emptied and has the keyboard, and a
-- new "Log in" tries again (the server takes a new login).
-- "Log in" is the dialog's default button, so Enter in a field logs in too; "Quit" ends the
-- program. The password is handed to zrnet only; it is never printed or kept.
-- While a login runs, "Cancel" drops it, and a server that stays silent for 5 s is named.
-- Escape (the Quit binding, SYSMENU_TOGGLE) asks "Quit?" first. A click on the sky takes the
-- keyboard from the fields.
-- The sample has no demos: the demo-mode events (a first start runs demo mode "tutorial")
-- lead to the login as START does.

local startupProcessEvent = ProcessEvent
local startupOnMouseButton = OnMouseButton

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

-- The server's port of config.ini ([Sample] port): nil when none is set (the client's own
-- port, 21141, stays), or false and the line that refuses a value that is not a port.
local function samplePort()
	local text = sampleSetting("port", nil)
	if not text then return nil end
	local port = tonumber(text)
	if port and port >= 1 and port <= 65535 and port == math.floor(port) then return port end
	return false, "config.ini: [Sample] port=" .. text .. " is not a port from 1 to 65535"
end

-- The server as the dialog names it: with its port when config.ini sets one.
local function serverName()
	local server, port = sampleSetting("server", "127.0.0.1"), samplePort()
	return port and (server .. ":" .. port) or server
end

login = {}

-- The sample's buttons: a light face (dark titles) in a dark frame; while a button has the
-- keyboard focus or the pointer, an amber ring lies over its frame and the face warms up.
-- The images are made by data/parts/62-buttonskins.sh.
local function skinned(attributes)
	attributes.fgcolor = "16 16 16"
	attributes.image = "images/kr/button.png"
	attributes.impress = "images/kr/button_down.png"
	attributes.immouseover = "images/kr/button_focus.png"
	attributes.centeruv = "0.25 0.25 0.75 0.75"
	attributes.mouseovercolor = "255 240 215"
	return iup.button(attributes)
end

-- The login under way: its Cancel button shown, the silence timer armed.
local function loginPending(on)
	login.cancel.VISIBLE = on and "YES" or "NO"
	if login.silence then
		login.silence:Kill()
		login.silence = nil
	end
	if on then
		local server = serverName()
		login.silence = Timer()
		login.silence:SetTimeout(5000, function()
			login.silence = nil
			login.result.TITLE = "No answer from " .. server .. " yet"
			print("sample: no answer from " .. server .. " yet")
		end)
	end
end

function login.Submit()
	local name = login.name.VALUE or ""
	local password = ""
	if iup.RetrievePassword then
		password = iup.RetrievePassword(login.password.handle) or ""
	end
	local port, refused = samplePort()
	if port == false then
		login.result.TITLE = refused
		print("sample: " .. refused)
		return iup.DEFAULT
	end
	login.result.TITLE = "Logging in..."
	print("sample: logging in as " .. name)
	loginPending(true)
	zrnet.Connect(sampleSetting("server", "127.0.0.1"), name, password, 0, port)
	return iup.DEFAULT
end

function login.Cancel()
	zrnet.Disconnect()
	loginPending(false)
	login.result.TITLE = "Login cancelled"
	print("sample: login cancelled")
	return iup.DEFAULT
end

-- Escape: "Quit?" with Quit and Stay; a second Escape answers Stay.
function login.AskQuit()
	if login.ask then
		login.ask:hide()
		login.ask = nil
		login.name:setfocus()
		print("sample: staying")
		return
	end
	local stay = skinned{ title = "Stay", size = "60",
		action = function() login.AskQuit() return iup.DEFAULT end }
	-- Quit is no tab stop: an Escape that lands as the login appears (typed early, to skip
	-- the intro) opens this over the login, and the login typed on must not reach Quit with
	-- its Tab and Enter; Enter and Space answer Stay, Quit takes a click.
	local quit = skinned{ title = "Quit", size = "60", tabstop = "NO",
		action = function() Game.Quit() return iup.DEFAULT end }
	iup.SetHandle("LoginStay", stay.handle)
	login.ask = iup.dialog{
		iup.vbox{
			iup.label{ title = "Quit?" },
			iup.hbox{ quit, stay, gap = "8" },
			gap = "8", margin = "12x12",
		},
		title = "Kestrune",
		defaultesc = "LoginStay",
	}
	login.ask:show()
	stay:setfocus()
	print("sample: Quit?")
end

-- The login screen's sky: the non-sector background 1 (a sky box and stars, from
-- lua/nonsectorbackgrounds.lua) around a camera at the origin, drawn behind the dialog.
function login.ShowSky()
	if not zrinterface or not zrinterface.InitializeLevelGfx then return end
	zrinterface.SetCamera(gvector(0, 0, 0), gvector(0.28, 0.23, 0.93), gvector(0, 1, 0))
	zrinterface.InitializeLevelGfx(1, 1)
	zrinterface.Draw3DScene(true)
end

function login.Show()
	login.ShowSky()
	-- No longer than the login sends: a name of 32 characters, a password of 64.
	login.name = iup.text{ expand = "HORIZONTAL", size = "160x22", nc = "32" }
	login.password = iup.text{ expand = "HORIZONTAL", size = "160x22", password = "YES", nc = "64" }
	login.result = iup.label{ title = "", expand = "HORIZONTAL" }
	login.button = skinned{ title = "Log in", action = function() return login.Submit() end }
	login.quit = skinned{ title = "Quit", action = function() Game.Quit() return iup.DEFAULT end }
	login.cancel = skinned{ title = "Cancel", visible = "NO", action = function() return login.Cancel() end }
	iup.SetHandle("LoginButton", login.button.handle)
	-- Escape in the dialog (outside it the Quit binding raises SYSMENU_TOGGLE): not shown.
	login.escape = iup.button{ title = "", action = function() login.AskQuit() return iup.DEFAULT end }
	iup.SetHandle("LoginEscape", login.escape.handle)
	login.dialog = iup.dialog{
		iup.vbox{
			iup.hbox{ iup.label{ title = "Name", size = "80" }, login.name, gap = "4" },
			iup.hbox{ iup.label{ title = "Password", size = "80" }, login.password, gap = "4" },
			iup.hbox{ iup.fill{}, login.button, login.cancel, login.quit, gap = "8" },
			login.result,
			gap = "6", margin = "10x10",
		},
		title = "Kestrune",
		defaultenter = "LoginButton",
		defaultesc = "LoginEscape",
	}
	login.dialog:show()
	login.name:setfocus()
	print("sample: login shown")
end

-- The outcome of zrnet.Connect: 35 accepted, 1 refused or failed, 60 deferred, 4 lost. The
-- buffer of 35, 1 and 60 starts with the server's text; that of 4 with a bool, then the text.
function ServerNotify(kind, buffer)
	if not (login.result and buffer) then return end
	if kind == 35 or kind == 1 or kind == 60 or kind == 4 then
		buffer:BeginRead()
		if kind == 4 then buffer:GetBool() end
		local text = (buffer:GetString(5) or ""):gsub("%s+$", "")
		if kind ~= 60 then loginPending(false) end
		login.result.TITLE = text
		print("sample: server says " .. text)
		-- Refused: the password field emptied, the keyboard in it for the next try.
		if kind == 1 and login.password then
			login.password.VALUE = ""
			login.password:setfocus()
		end
	end
end

-- A press that no window took (the sky around the dialog) takes the keyboard from the
-- fields: the focus goes to "Log in", so typing no longer fills a field while Enter still logs in.
function OnMouseButton(button, x, y, flags)
	if startupOnMouseButton then startupOnMouseButton(button, x, y, flags) end
	if login.dialog and not login.ask and button % 2 == 1 then
		login.button:setfocus()
		print("sample: keyboard left the fields")
	end
end

local showsLogin = {
	START = true, STARTDEMOMODE = true, STARTDEMOMODELOOP = true, STARTDEMOMODETUTORIAL = true,
}

function ProcessEvent(name, arg)
	if startupProcessEvent then startupProcessEvent(name, arg) end
	if showsLogin[name] and iup and iup.dialog and not login.dialog then
		login.Show()
	elseif name == "SYSMENU_TOGGLE" and login.dialog then
		login.AskQuit()
	end
end
