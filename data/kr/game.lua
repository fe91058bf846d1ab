-- The sample game, appended to kr/kr.lua after the login dialog: once the server has named
-- the player's node (its user add with value 1) the scripts ask for the ship, make it from the
-- ship item the server sends, put it into the world and fly it: Game.SetControlledShip, the
-- sector background, the chase camera, the radar with its display at the bottom right corner,
-- a small HUD strip at the top with the speed, the laser's rounds and the target, the nav
-- point's name and distance at the top right; flown through, the ore power-up's item reaches the
-- player's items; the login dialog goes. Entering Tarn Station's docking zone asks to dock;
-- docked, the ship is held at rest, the server refills the laser, and the station menu opens
-- ("Launch" leaves it). A new ship granted while one flies replaces a wrecked one ("Your ship
-- was destroyed"). A lost server is said in a dialog with "Log in" and "Quit". Escape quits.
-- The records and the sample's own game events are described in data/README.md.

game = {}

-- The sample's game events (the first code of each, with the event-type table).
local SHIP_REQUEST, SHIP_GRANT, DOCK_REQUEST, DOCK_ANSWER, LAUNCH_REQUEST, LAUNCH_ANSWER = 200, 201, 202, 203, 204, 205
local ITEM_STATE = 206
local GETYPE, NONE, ASCII, STATESIZE, POSITION = 2, 0, 5, 12, 22
local SERVER = 0x80000000
-- The sample object table's types the server uses (data/README.md).
local TYPES = { sample_ship = 26, sample_drone = 27, sample_station = 28, StdLaser = 21, sample_explosion = 29,
	navpoint = 14, powerup_ore = 16 }
-- A power-up's item, granted once the player has flown through it (data/README.md).
local ITEM_GRANT, ORE_TYPE = 215, 2855298012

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
-- An item no longer the player's (the ship item and add-ons of a ship given back at the station).
function game.ForgetItem(id)
	if not items[id] then return end
	items[id] = nil
	for i, it in ipairs(order) do
		if it:ID() == id then
			table.remove(order, i)
			break
		end
	end
end

local function item(name, id, state)
	-- One of each: an add-on's ammunition is its definition's maximum times the quantity.
	local t = { itemtype = InvManager.InventoryItemToType(name), itemid = id, quantity = 1, state = state }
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
	-- The target's field holds the longest line it shows in the sample: "TARGET Freighter Hale
	-- 1234m HULL 100%".
	game.speed = iup.label{ title = "SPEED 0", size = "100", fgcolor = "120 255 140" }
	game.ammo = iup.label{ title = "AMMO", size = "70", fgcolor = "120 255 140" }
	game.target = iup.label{ title = "NO TARGET", size = "320", fgcolor = "120 255 140" }
	game.hud = iup.dialog{
		iup.hbox{ game.speed, game.ammo, game.target, gap = "16", margin = "8x4" },
		border = "NO", menubox = "NO", resize = "NO", maxbox = "NO", minbox = "NO",
		bgcolor = "0 0 0",
	}
	game.hud:showxy(iup.CENTER, iup.TOP)
	-- The nav point's name and distance at the top right corner.
	game.nav = iup.label{ title = "", size = "180", fgcolor = "120 255 140" }
	game.navDialog = iup.dialog{
		iup.hbox{ game.nav, margin = "8x4" },
		border = "NO", menubox = "NO", resize = "NO", maxbox = "NO", minbox = "NO",
		bgcolor = "0 0 0",
	}
	game.navDialog:showxy(iup.RIGHT, iup.TOP)
end

local function showRadar()
	game.radarDisplay = iup.radar{ rastersize = "200x200", type = "FRONT", image = "images/sample_radar.png" }
	-- The nav point (radar type 8) as a light blue dot.
	game.radarDisplay.BLIPCOLOR8 = "110 190 255"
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

-- The selected target's distance from the ship (to its surface, in metres) and its hull in
-- percent, where the target has one: " 152m HULL 100%".
local function targetFigures()
	local node, object = radar.GetRadarSelectionID()
	local target = node and object and OE.GetObjectByID(node * 65536 + object)
	local me = game.shipObject and OE.GetObjectByID(game.shipObject)
	if not (target and me) then return "" end
	local text = ""
	local distance = me:DistanceCenter(target)
	if distance then text = string.format(" %dm", math.floor(math.max(0, distance) + 0.5)) end
	local hull, most = target:GetHealth()
	if hull and most and most > 0 then text = text .. string.format(" HULL %d%%", math.floor(100 * hull / most + 0.5)) end
	return text
end

local function updateHUD()
	if not (game.hud and game.ship) then return end
	local speed = math.floor((game.ship:GetShipSpeed() or 0) + 0.5)
	if speed ~= game.shownSpeed then
		game.shownSpeed = speed
		game.speed.TITLE = "SPEED " .. speed
	end
	local ammo = game.laser and game.laser:GetAmmo()
	if ammo and ammo ~= game.shownAmmo then
		game.shownAmmo = ammo
		game.ammo.TITLE = "AMMO " .. ammo
		print("sample: ammunition " .. ammo)
	end
	local name = game.TargetName() or false
	if name ~= game.shownTarget then
		game.shownTarget = name
		print("sample: target " .. (name or "none"))
	end
	local text = name and ("TARGET " .. name .. targetFigures()) or "NO TARGET"
	if text ~= game.shownTargetText then
		game.shownTargetText = text
		game.target.TITLE = text
	end
	-- The nav point: its name and distance.
	local nav = game.navPoint and OE.GetObjectByID(game.navPoint)
	local ship = game.shipObject and OE.GetObjectByID(game.shipObject)
	local text = ""
	if nav and ship then
		local a, b = nav:GetPosition(), ship:GetPosition()
		local distance = math.floor(math.sqrt((a:x() - b:x()) ^ 2 + (a:y() - b:y()) ^ 2 + (a:z() - b:z()) ^ 2) + 0.5)
		text = string.format("NAV %s %dM", game.names[game.navPoint] or "", distance)
	end
	if text ~= game.shownNav then
		if not game.shownNav then print("sample: nav " .. text) end
		game.shownNav = text
		game.nav.TITLE = text
	end
end

-- A short notice in the middle of the screen, gone after a few seconds.
local function notice(text)
	if game.notice then game.notice:hide() end
	game.notice = iup.dialog{
		iup.vbox{ iup.label{ title = text, fgcolor = "255 190 90" }, margin = "16x10" },
		border = "NO", menubox = "NO", resize = "NO", maxbox = "NO", minbox = "NO", bgcolor = "40 8 8",
	}
	game.notice:showxy(iup.CENTER, iup.CENTER)
	local shown = game.notice
	game.noticeTimer = Timer()
	game.noticeTimer:SetTimeout(4000, function()
		if game.notice == shown then
			game.notice:hide()
			game.notice = nil
		end
	end)
end

-- The player's ship and its items, gone (the ship wrecked, or the server lost).
local function dropShip()
	if game.ship then game.ship:DestroyShip() end
	game.ship, game.shipObject, game.laser, game.held, game.docked = nil, nil, nil, nil, false
	game.shownAmmo = nil
	items, order = {}, {}
	if game.dock then
		game.dock:hide()
		game.dock = nil
	end
end

-- A new ship granted while the old one flies: the server destroyed the old one (its hull
-- reached 0); the new one starts at the start point.
local function wrecked()
	print("sample: your ship was destroyed")
	dropShip()
	notice("Your ship was destroyed")
end

-- The ship item of a grant (with its start position) or of the station's ship change (without
-- one, data/kr/ships.lua): the add-on items first (the ship item's state names them by id),
-- then the ship item from its state, the add-ons it leaves out connected. Answers the ship item
-- (nil when it cannot be made) and the start position.
function game.MakeShipItem(e, withStart)
	local shipId = e:GetUInt32(NONE)
	local shipName = e:GetString(ASCII)
	local start = withStart and e:GetVector3f(POSITION)
	local addons = {}
	for i = 1, e:GetUInt8(NONE) do
		local id = e:GetUInt32(NONE)
		local name = e:GetString(ASCII)
		local made = item(name, id)
		if made then
			addons[#addons + 1] = { id = id, item = made }
			-- The weapon whose rounds the HUD counts: the first (the laser; the launchers follow).
			if not game.laser and made:GetMaxAmmo() and made:GetMaxAmmo() > 0 then game.laser = made end
		else
			print("sample: unknown item " .. tostring(name))
		end
	end
	local state = EventBuffer()
	e:GetPacket(state, STATESIZE)
	local ship = item(shipName, shipId, state)
	if not ship then
		print("sample: unknown ship item " .. tostring(shipName))
		return nil
	end
	-- Add-ons the state did not place (no port holds their item id) go to their own
	-- locations: the laser to the gun port.
	for _, a in ipairs(addons) do
		if not ship:GetPortIDOfItem(a.id) then
			print("sample: " .. a.item:GetName() .. " " .. tostring(ship:ConnectItemToDefLoc(a.item)))
		end
	end
	return ship, start
end

-- The ship grant: the ship item, its ship in the world at the start position, and the player
-- flies it.
local function launchShip(e)
	if game.ship then wrecked() end
	local ship, start = game.MakeShipItem(e, true)
	if not ship then return end
	game.ship = ship
	game.shipObject = ship:CreateShip(start, quaternion(1, 0, 0, 0), gvector(0, 0, 0), true)
	print(string.format("sample: ship %s made at %.0f %.0f %.0f", tostring(game.shipObject), start:x(), start:y(), start:z()))
	game.fly()
end

-- The flight camera option on its third choice (the game options are zrinterface's; the rows'
-- values are 1-based choices).
local function chaseView()
	if not (zrinterface.GetGameOptions and zrinterface.SetGameOptions) then return end
	local rows, values, changed = zrinterface.GetGameOptions(), {}, false
	for i, row in ipairs(rows) do
		values[i] = row.value
		if row.name == "Flight Camera Mode" and row.value ~= 3 then
			values[i] = 3
			changed = true
		end
	end
	if changed then zrinterface.SetGameOptions(values) end
end

function game.fly()
	-- The login's background gives way to the sector's (a background stays until it is taken
	-- down); a new ship after a wreck flies in the same sector.
	if not game.inSector then
		game.inSector = true
		zrinterface.UninitializeLevelGfx()
		zrinterface.InitializeLevelGfx(5, 0)
		zrinterface.Draw3DScene(true)
		zrinterface.AddDirectionalLight(gvector(-0.6, -0.5, 0.62))
	end
	Game.SetFlightMode(true)
	Game.SetControlledShip(game.ship, 5000, 5000, 5000)
	-- The chase camera (mode 2) with the HUD's aim marker, which the HUD draws while the flight
	-- camera option is its third choice; V (ViewToggle) cycles the views, the cockpit view with
	-- its model among them.
	chaseView()
	if Game.SetCameraMode then Game.SetCameraMode(2) end
	if zrinterface.Cockpit then zrinterface.Cockpit(true) end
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

-- A docked ship at rest where it docked (the engine's thrust and the ship's velocity gone).
local function hold()
	local o = game.held and game.shipObject and OE.GetObjectByID(game.shipObject)
	if o then o:SetTrajectory{ position = game.held.position, orientation = game.held.orientation } end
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
	-- The speed the ship came in with, which it leaves with again at the launch.
	local ship = game.shipObject and OE.GetObjectByID(game.shipObject)
	if ship then game.leaving = { speed = Game.GetDesiredSpeed(), velocity = ship:VelocityOf(ship:GetPosition()) } end
	Game.SetDesiredSpeed(0)
	Game.DisableInput()
	-- The station holds the ship where it docked: at rest until the launch.
	local o = game.shipObject and OE.GetObjectByID(game.shipObject)
	if o then game.held = { position = o:GetPosition(), orientation = o:GetOrientation() } end
	hold()
	if Game.StartCinematic then Game.StartCinematic(201) end
	if station and station.Open(name) then
		print("sample: docked at " .. name)
		return
	end
	local launch = iup.button{ title = "Launch", size = "80",
		action = function() game.Launch() return iup.DEFAULT end }
	local quit = iup.button{ title = "Quit", size = "80",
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
	game.held = nil
	if o then
		o:SetPosition(at)
		-- Out into space as it came in: its velocity and desired speed of before the dock.
		if game.leaving then
			o:SetTrajectory{ position = at, velocity = game.leaving.velocity, orientation = o:GetOrientation() }
			Game.SetDesiredSpeed(game.leaving.speed)
		end
	end
	game.leaving = nil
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

-- The server gone while flying (the client's notice 4: its text says why): a dialog with the
-- reason, "Quit" and "Log in" (back to the login dialog over its sky, the sector cleared).
function game.Lost(text)
	if game.lost then return end
	print("sample: server lost: " .. text)
	Game.DisableInput()
	Game.SetInputMode(false)
	if game.notice then
		game.notice:hide()
		game.notice = nil
	end
	if game.dock then
		game.dock:hide()
		game.dock = nil
	end
	local quit = iup.button{ title = "Quit", size = "80",
		action = function() Game.Quit() return iup.DEFAULT end }
	local again = iup.button{ title = "Log in", size = "80",
		action = function() game.LogInAgain() return iup.DEFAULT end }
	iup.SetHandle("LostLogIn", again.handle)
	iup.SetHandle("LostQuit", quit.handle)
	game.lost = iup.dialog{
		iup.vbox{ iup.label{ title = "Connection to the server lost" }, iup.label{ title = text },
			iup.hbox{ again, quit, gap = "8" }, gap = "10", margin = "16x16" },
		title = "Kestrune",
		defaultenter = "LostLogIn",
		defaultesc = "LostQuit",
	}
	game.lost:show()
	again:setfocus()
end

function game.LogInAgain()
	print("sample: logging in again")
	if game.lost then
		game.lost:hide()
		game.lost = nil
	end
	dropShip()
	for _, d in ipairs{ "hud", "radarDialog" } do
		if game[d] then
			game[d]:hide()
			game[d] = nil
		end
	end
	if radar and radar.HideRadar then radar.HideRadar() end
	Game.SetFlightMode(false)
	-- The last session's world goes; the next login's server names the node again.
	OE.Clear()
	game.node, game.names, game.inSector = nil, {}, false
	game.shownSpeed, game.shownTarget, game.shownTargetText = nil, nil, nil
	zrinterface.UninitializeLevelGfx()
	login.Show()
end

local sampleServerNotify = ServerNotify
function ServerNotify(kind, buffer)
	if kind == 4 and game.node and buffer then
		buffer:BeginRead()
		buffer:GetBool()
		local text = (buffer:GetString(5) or ""):gsub("%s+$", "")
		game.Lost(text)
		return
	end
	if sampleServerNotify then sampleServerNotify(kind, buffer) end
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
	elseif type == ITEM_STATE then
		-- An item's state from the server: the station's refill of the laser.
		local id = buf:GetUInt32(NONE)
		local state = EventBuffer()
		buf:GetPacket(state, STATESIZE)
		if items[id] then
			state:BeginRead()
			items[id]:SetState(state)
			print("sample: item " .. id .. " state, ammunition " .. tostring(items[id]:GetAmmo()))
		end
	elseif type == ITEM_GRANT then
		game.Collected(buf)
	elseif type == 2 and station then
		station.ChatArrived(buf)
	elseif type == 208 and station then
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
	if InvManager.InventoryItemToType("ore") ~= ORE_TYPE then
		print(string.format("sample: item type ore is %s here, the server says %d", tostring(InvManager.InventoryItemToType("ore")), ORE_TYPE))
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
	elseif type == TYPES.navpoint then
		-- A nav point by the name its state carries.
		local o = OE.GetObjectByID(full)
		game.names[full] = o and o:GetDescription() or "Nav point"
		game.navPoint = full
	elseif type == TYPES.powerup_ore then
		game.names[full] = "Ore"
	end
end

-- A power-up's item: the item the server grants reaches the player's items.
function game.Collected(e)
	local id = e:GetUInt32(NONE)
	local name = e:GetString(ASCII)
	local quantity = e:GetUInt32(NONE)
	local got = items[id] or item(name, id)
	if not got then
		print("sample: unknown item " .. tostring(name))
		return
	end
	if quantity > got:GetQuantity() then got:IncrementQuantity(quantity - got:GetQuantity()) end
	print(string.format("sample: collected %s x%d", got:GetName(), got:GetQuantity()))
end

function ZoneTrigger(what, zone, object)
	if what ~= "EnterZone" or game.docked or not (zone and object) then return end
	if not game.shipObject or object:ID() ~= game.shipObject then return end
	print("sample: entering the docking zone")
	send(DOCK_REQUEST, function(e) e:PutUInt32(zone:ID(), NONE) end)
end

-- The demo: F9 (the sample's command "demorecord") starts and stops recording the flight into
-- flight.rec in the program's folder; "-d flight.rec" plays it back as a benchmark (the log
-- gets the benchmark line at its end) and quits.
local DEMO_COMMAND, DEMO_FILE = 74, "flight.rec"
if Game and Game.RegisterCommand and zrinterface and zrinterface.ZRProcessCommand then
	Game.RegisterCommand("demorecord", DEMO_COMMAND)
	-- Bound here: the key bindings are read before the scripts register their commands.
	zrinterface.ZRProcessCommand("bind F9 demorecord")
end

function game.ToggleRecording()
	if game.recording then
		Game.StopRecording()
		game.recording = false
		print("sample: recording stopped")
	elseif game.ship then
		Game.StartRecording(DEMO_FILE)
		game.recording = true
		print("sample: recording " .. DEMO_FILE)
	end
end

local sampleProcessEvent = ProcessEvent
function ProcessEvent(name, arg)
	if name == "SYSMENU_TOGGLE" and game.lost then
		Game.Quit()
		return
	end
	if name == "SYSMENU_TOGGLE" and game.ship then
		-- Escape in the station menu launches; in flight it quits.
		if not (station and station.Escape()) then game.Quit() end
		return
	end
	if name == "COMMAND" and arg == DEMO_COMMAND then
		game.ToggleRecording()
		return
	end
	if name == "STARTDEMOMODE" then
		-- The demo named on the command line, as a benchmark, in place of the login.
		print("sample: playing the demo")
		game.demo = true
		Game.StartPlayback(nil, 0, false, 0, true)
		return
	end
	if name == "ENDDEMO" and game.demo then
		print("sample: demo ended")
		Game.Quit()
		return
	end
	if sampleProcessEvent then sampleProcessEvent(name, arg) end
end

local sampleOnIdle = OnIdle
function OnIdle(dt)
	if sampleOnIdle then sampleOnIdle(dt) end
	if game.held then hold() end
	updateHUD()
	local camera = game.ship and Game.GetCameraMode and Game.GetCameraMode()
	if camera ~= game.camera then
		game.camera = camera
		print("sample: camera " .. tostring(camera))
	end
	if game.quitting then
		game.quitting = game.quitting + 1
		-- A few frames for the disconnect to leave.
		if game.quitting > 10 then Game.Quit() end
	end
end
