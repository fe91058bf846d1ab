-- The sample game, appended to kr/kr.lua after the login dialog: once the server has named
-- the player's node (its user add with value 1) the scripts ask for the ship, make it from the
-- ship item the server sends, put it into the world and fly it: Game.SetControlledShip, the
-- sector background, the chase camera, the radar with its display at the bottom right corner,
-- a small HUD strip at the top with the speed and the target;
-- the login dialog goes. Entering Tarn Station's docking zone asks to dock; docked, a dialog
-- offers "Launch" and "Quit". Escape quits. The records and the sample's own game events are
-- described in data/README.md.

game = {}

-- The sample's game events (the first code of each, with the event-type table).
local SHIP_REQUEST, SHIP_GRANT, DOCK_REQUEST, DOCK_ANSWER, LAUNCH_REQUEST, LAUNCH_ANSWER = 200, 201, 202, 203, 204, 205
local GETYPE, NONE, ASCII, STATESIZE, POSITION = 2, 0, 5, 12, 22
local SERVER = 0x80000000
-- The sample object table's types the server uses (data/README.md).
local TYPES = { sample_ship = 26, sample_drone = 27, sample_station = 28, StdLaser = 21, sample_explosion = 29 }

-- The items the player owns, by id, for the engine's lookups.
local items, order = {}, {}
local cursor = 0
function FindInventoryItem(id) return items[id] end
function GetFirstInventoryItem() cursor = 1 return order[1] end
function GetNextInventoryItem() cursor = cursor + 1 return order[cursor] end

local function own(item, id)
	if not item then return nil end
	item:SetID(id, 1)
	items[id] = item
	order[#order + 1] = item
	return item
end

-- For the station menu: an item of the player's by id, and a new item taken into the player's.
game.FindItem = FindInventoryItem
function game.OwnItem(item) return own(item, item:ID()) end

local function item(name, id, state)
	local t = { itemtype = InvManager.InventoryItemToType(name), itemid = id, state = state }
	return own(InventoryItem(t), id)
end

local function send(type, fill)
	local e = EventBuffer()
	e:BeginWrite()
	e:PutUInt8(type, GETYPE)
	if fill then fill(e) end
	e:EndWrite()
	zrnet.SendGameEvent(e, SERVER)
end

-- The HUD: the ship's speed and the selected target in a strip at the top of the screen, and
-- the radar at the bottom right corner, both clear of the ship in the chase view. The radar
-- shows what lies ahead (FRONT): a blip's offset from the display's centre is its direction's
-- sideways and upward part, so the station and the drones ahead spread over the disc.
local function showHUD()
	game.speed = iup.label{ title = "SPEED 0", size = "120", fgcolor = "120 255 140" }
	game.target = iup.label{ title = "NO TARGET", size = "220", fgcolor = "120 255 140" }
	game.hud = iup.dialog{
		iup.hbox{ game.speed, game.target, gap = "16", margin = "8x4" },
		border = "NO", menubox = "NO", resize = "NO", maxbox = "NO", minbox = "NO",
		bgcolor = "0 0 0",
	}
	game.hud:showxy(iup.CENTER, iup.TOP)
end

local function showRadar()
	game.radarDisplay = iup.radar{ rastersize = "200x200", type = "FRONT", image = "images/sample_radar.png" }
	game.radarDialog = iup.dialog{
		iup.vbox{ game.radarDisplay, margin = "0x0" },
		border = "NO", menubox = "NO", resize = "NO", maxbox = "NO", minbox = "NO",
		bgcolor = "0 0 0",
	}
	game.radarDialog:showxy(iup.RIGHT, iup.BOTTOM)
	if radar and radar.ShowRadar then radar.ShowRadar() end
end

-- The selected target's name: the station and the drones by the names their adds gave them.
function game.TargetName()
	if not (radar and radar.GetRadarSelectionID) then return nil end
	-- Called on its own: inside an and/or expression the call would keep only its first result.
	local node, object = radar.GetRadarSelectionID()
	if not (node and object) then return nil end
	return game.names[node * 65536 + object] or string.format("%d:%d", node, object)
end

local function updateHUD()
	if not (game.hud and game.ship) then return end
	local speed = math.floor((game.ship:GetShipSpeed() or 0) + 0.5)
	if speed ~= game.shownSpeed then
		game.shownSpeed = speed
		game.speed.TITLE = "SPEED " .. speed
	end
	local name = game.TargetName() or false
	if name ~= game.shownTarget then
		game.shownTarget = name
		game.target.TITLE = name and ("TARGET " .. name) or "NO TARGET"
		print("sample: target " .. (name or "none"))
	end
end

-- The ship grant: the add-on items first (the ship item's state names them by id), then the
-- ship item from its state, its ship in the world, and the player flies it.
local function launchShip(e)
	local shipId = e:GetUInt32(NONE)
	local shipName = e:GetString(ASCII)
	local start = e:GetVector3f(POSITION)
	local addons = {}
	for i = 1, e:GetUInt8(NONE) do
		local id = e:GetUInt32(NONE)
		local name = e:GetString(ASCII)
		addons[#addons + 1] = item(name, id)
		if not addons[#addons] then print("sample: unknown item " .. tostring(name)) end
	end
	local state = EventBuffer()
	e:GetPacket(state, STATESIZE)
	local ship = item(shipName, shipId, state)
	if not ship then
		print("sample: unknown ship item " .. tostring(shipName))
		return
	end
	-- Add-ons the state did not place go to their own locations (the laser to the gun port).
	for _, a in ipairs(addons) do
		if not ship:GetPortIDOfItem(a) then print("sample: " .. a:GetName() .. " " .. tostring(ship:ConnectItemToDefLoc(a))) end
	end
	game.ship = ship
	game.shipObject = ship:CreateShip(start, quaternion(1, 0, 0, 0), gvector(0, 0, 0), true)
	print(string.format("sample: ship %s made at %.0f %.0f %.0f", tostring(game.shipObject), start:x(), start:y(), start:z()))
	game.fly()
end

function game.fly()
	-- The login's background gives way to the sector's (a background stays until it is taken down).
	zrinterface.UninitializeLevelGfx()
	zrinterface.InitializeLevelGfx(5, 0)
	zrinterface.Draw3DScene(true)
	zrinterface.AddDirectionalLight(gvector(-0.6, -0.5, 0.62))
	Game.SetFlightMode(true)
	Game.SetControlledShip(game.ship, 5000, 5000, 5000)
	-- The chase camera.
	if Game.SetCameraMode then Game.SetCameraMode(2) end
	if login.dialog then
		login.dialog:hide()
		login.dialog = nil
	end
	if not game.hud then showHUD() end
	if not game.radarDialog then showRadar() end
	-- The keyboard goes to the game (after the dialogs, which take it when shown or hidden).
	Game.SetInputMode(true)
	Game.EnableInput()
	-- The arrows turn the ship; the mouse does not steer it.
	zrinterface.SetMouseLookMode(false)
	print("sample: flying")
end

local function docked(e)
	local ok = e:GetBool()
	local name = e:GetString(ASCII) or ""
	if not ok then
		print("sample: docking refused at " .. name)
		return
	end
	game.docked = true
	game.chime = game.chime or SoundEffect("dockchime")
	game.chime:Play()
	Game.SetDesiredSpeed(0)
	Game.DisableInput()
	if Game.StartCinematic then Game.StartCinematic(201) end
	if station and station.Open(name) then
		print("sample: docked at " .. name)
		return
	end
	local launch = iup.button{ title = "Launch", fgcolor = "16 16 16", size = "80",
		action = function() game.Launch() return iup.DEFAULT end }
	local quit = iup.button{ title = "Quit", fgcolor = "16 16 16", size = "80",
		action = function() game.Quit() return iup.DEFAULT end }
	-- Enter launches (the dialog's default button), Escape quits.
	iup.SetHandle("DockLaunch", launch.handle)
	iup.SetHandle("DockQuit", quit.handle)
	game.dock = iup.dialog{
		iup.vbox{ iup.label{ title = "Docked at " .. name }, iup.hbox{ launch, quit, gap = "8" },
			gap = "10", margin = "16x16" },
		title = name,
		defaultenter = "DockLaunch",
		defaultesc = "DockQuit",
	}
	game.dock:show()
	launch:setfocus()
	print("sample: docked at " .. name)
end

function game.Launch()
	if game.dock then
		game.dock:hide()
		game.dock = nil
	end
	send(LAUNCH_REQUEST)
	print("sample: launch requested")
end

local function launched(e)
	local at = e:GetVector3f(POSITION)
	local o = game.shipObject and OE.GetObjectByID(game.shipObject)
	if o then o:SetPosition(at) end
	if Game.StartCinematic then Game.StartCinematic(4) end
	game.docked = false
	Game.SetInputMode(true)
	Game.EnableInput()
	print(string.format("sample: launched at %.0f %.0f %.0f", at:x(), at:y(), at:z()))
end

function game.Quit()
	if game.quitting then return end
	game.quitting = 0
	print("sample: quitting")
	zrnet.Disconnect(0)
end

local sampleGameEvent = GameEvent
function GameEvent(buf, source, extra)
	if sampleGameEvent then sampleGameEvent(buf, source, extra) end
	buf:BeginRead()
	local type = buf:GetUInt8(GETYPE)
	if type == SHIP_GRANT then
		launchShip(buf)
	elseif type == DOCK_ANSWER then
		docked(buf)
	elseif type == LAUNCH_ANSWER then
		launched(buf)
	elseif type == 2 and station then
		station.ChatArrived(buf)
	elseif type == 207 and station then
		station.FitAnswer(buf)
	end
end

-- The server's user add with value 1 names the client's own node: the objects the scripts
-- make from then on are that node's, and the ship may be asked for.
local sampleUserAdd = UserAdd
function UserAdd(user, value, buf)
	if sampleUserAdd then sampleUserAdd(user, value, buf) end
	if value ~= 1 or game.node then return end
	game.node = user
	-- The node, and the object-id counter from 1.
	OE.SetID(user + 65536)
	for name, type in pairs(TYPES) do
		local known = OManager.ObjectNameToType(name)
		if known ~= type then
			print(string.format("sample: object type %s is %s here, the server says %d", name, tostring(known), type))
		end
	end
	print("sample: node " .. user .. ", asking for the ship")
	send(SHIP_REQUEST)
end

game.names = {}
local sampleObjectAdd = ObjectAdd
function ObjectAdd(node, id, type)
	if sampleObjectAdd then sampleObjectAdd(node, id, type) end
	local full = node * 65536 + id
	if type == TYPES.sample_station then
		game.names[full] = "Tarn Station"
	elseif type == TYPES.sample_drone then
		game.names[full] = "Drone " .. (id - 2)
	end
end

function ZoneTrigger(what, zone, object)
	if what ~= "EnterZone" or game.docked or not (zone and object) then return end
	if not game.shipObject or object:ID() ~= game.shipObject then return end
	print("sample: entering the docking zone")
	send(DOCK_REQUEST, function(e) e:PutUInt32(zone:ID(), NONE) end)
end

local sampleProcessEvent = ProcessEvent
function ProcessEvent(name, arg)
	if name == "SYSMENU_TOGGLE" and game.ship then
		-- Escape in the station menu launches; in flight it quits.
		if not (station and station.Escape()) then game.Quit() end
		return
	end
	if sampleProcessEvent then sampleProcessEvent(name, arg) end
end

local sampleOnIdle = OnIdle
function OnIdle(dt)
	if sampleOnIdle then sampleOnIdle(dt) end
	updateHUD()
	if game.quitting then
		game.quitting = game.quitting + 1
		-- A few frames for the disconnect to leave.
		if game.quitting > 10 then Game.Quit() end
	end
end
