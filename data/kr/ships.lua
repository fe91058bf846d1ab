-- The station's ships, appended to kr/kr.lua after the beams: docked at Tarn Station, the
-- hangar's "Ship..." button (or the menu bar's Ship > "Choose the ship...") lists the ships the
-- station offers in the list dialog: the Kestrel the player starts with, and the Kestrel
-- Lancer, a second fit of its hull with the laser, the lightning and the
-- locking beam and no launchers (Space fires the laser, F the lightning at the selected target,
-- G locks the locking beam onto it). The choice goes to the server (the ship choice, event
-- 216), which answers with the ship change (217): the chosen ship item and its add-on items,
-- which the scripts make in place of the docked ship; the hangar shows it, and the launch flies
-- it with its own weapon groups. The records are described in data/README.md.

ships = {}

local CHOICE, CHANGE = 216, 217
local GETYPE, ASCII = 2, 5
local SERVER = 0x80000000
-- The ships the station offers, by their ship item definitions (the names are the items').
local OFFERED = { "sample_ship_item", "sample_lancer_item" }
local START = "sample_ship_item"

local function say(fmt, ...) print("ships: " .. string.format(fmt, ...)) end

local function title(name)
	local p = InvManager.GetInventoryItemPrototype(InvManager.InventoryItemToType(name))
	return p and p:GetName() or name
end

-- The add-ons of the selected primary, secondary and tertiary groups, by their items' names.
local function groups(ship)
	local function names(group)
		local out = {}
		for port in pairs(ship:GetWeaponGroup(group) or {}) do
			local id = ship:GetItemIDAtPort(port)
			local item = id and id ~= 0 and game.FindItem(id)
			if item then out[#out + 1] = item:GetName() end
		end
		table.sort(out)
		return #out > 0 and table.concat(out, "+") or "none"
	end
	return string.format("%s, %s, %s", names(ship:GetPrimaryWeaponGroupID()), names(ship:GetSecondaryWeaponGroupID()),
		names(ship:GetTertiaryWeaponGroupID()))
end

-- The list dialog of the station's ships; the one picked (when it is not the ship docked) goes
-- to the server.
function ships.Choose()
	if not (game and game.ship and game.docked) then return iup.DEFAULT end
	local names, marks, current = {}, {}, 1
	for i, name in ipairs(OFFERED) do
		names[i], marks[i] = title(name), 0
		if game.ship:GetItemTypeName() == name then current = i end
	end
	say("choice asked")
	local picked = iup.ListDialog(1, "Ship", #names, names, current, 24, #names + 1, marks)
	local name = picked and picked >= 0 and OFFERED[picked + 1]
	if not name then
		say("no ship chosen")
	elseif name == game.ship:GetItemTypeName() then
		say("ship kept: %s", title(name))
	else
		local e = EventBuffer()
		e:BeginWrite()
		e:PutUInt8(CHOICE, GETYPE)
		e:PutString(name, ASCII)
		e:EndWrite()
		zrnet.SendGameEvent(e, SERVER)
		say("ship chosen: %s", title(name))
	end
	return iup.DEFAULT
end

-- The ship change: the docked ship and its items go, the chosen ship item is made in their
-- place (held in the dock until the launch), controlled, and shown in the hangar.
function ships.Change(e)
	-- Only the station changes ships: a change while flying would leave the ship held.
	if not game.docked then
		say("ship change ignored: not docked")
		return
	end
	local old = game.shipObject and OE.GetObjectByID(game.shipObject)
	local at = (game.held and game.held.position) or (old and old:GetPosition()) or gvector(0, 0, 0)
	local turn = (game.held and game.held.orientation) or (old and old:GetOrientation()) or quaternion(1, 0, 0, 0)
	if game.ship then
		-- The ship item and every item on its ports are given back.
		local gone = { game.ship:ID() }
		for port = 0, (game.ship:GetNumAddonPorts() or 0) - 1 do
			local id = game.ship:GetItemIDAtPort(port)
			if id and id ~= 0 then gone[#gone + 1] = id end
		end
		game.ship:DestroyShip()
		for _, id in ipairs(gone) do game.ForgetItem(id) end
	end
	game.ship, game.shipObject, game.laser, game.shownAmmo = nil, nil, nil, nil
	local ship = game.MakeShipItem(e, false)
	if not ship then return end
	game.ship = ship
	-- The start ship's beams keep their groups as on its grant (data/kr/beams.lua).
	if ship:GetItemTypeName() == START and beams and beams.SetGroups then beams.SetGroups(ship) end
	game.shipObject = ship:CreateShip(at, turn, gvector(0, 0, 0), true)
	game.held = { position = at, orientation = turn }
	Game.SetControlledShip(ship, 5000, game.storm and game.storm.range or 5000, 5000)
	say("%s made at %.0f %.0f %.0f, object %s", ship:GetName(), at:x(), at:y(), at:z(), tostring(game.shipObject))
	say("weapon groups %s", groups(ship))
	if station and station.ShipChanged then station.ShipChanged() end
end

local shipsGameEvent = GameEvent
function GameEvent(buf, source, extra)
	if shipsGameEvent then shipsGameEvent(buf, source, extra) end
	buf:BeginRead()
	if buf:GetUInt8(GETYPE) == CHANGE and game and game.node then ships.Change(buf) end
end

local shipsProcessEvent = ProcessEvent
function ProcessEvent(name, arg)
	if name == "WEAPON_GROUP_CHANGED" and game and game.ship and game.ship:GetItemTypeName() ~= START then
		say("weapon groups %s", groups(game.ship))
	end
	if shipsProcessEvent then shipsProcessEvent(name, arg) end
end
