-- The sample's beams and the freighter, appended to kr/kr.lua after the station menu. The
-- Kestrel carries a beam gun, a lightning and a locking beam on its ports under the nose: 4
-- selects their weapon group (Space fires the beam, f the lightning at the selected target, g
-- locks the locking beam onto it and a second press lets go; 1 goes back to the laser); 5
-- selects the scanner on top of the nose (Space held: its fan sweeps out, no damage). The
-- freighter goes its slow way off the route; the beam cuts it, and the server wrecks it after
-- enough cuts. y takes the turret seat: the freighter's turret while the ship is alongside it
-- (within 300 m of its centre), else the Kestrel's own turret port on its back; Space fires the turret, y
-- again leaves the seat. The records are described in data/README.md.

beams = {}

-- The object types the server names (data/README.md), checked at the start like the sample
-- game's.
local TYPES = { sample_freighter = 37, sample_freighter_wreck = 38, beam_basic = 25 }
-- The turret seat's command and its key; the seats: the index of the turret port in each
-- ship's port list (the engine's, the cells', then the ports of the model's nodes in order).
local SEAT_COMMAND = 86
local OWN_SEAT, FREIGHTER_SEAT = 6, 2
local ALONGSIDE = 300
local TURRET_ITEM = "sample_turret_item"

if Game and Game.RegisterCommand and zrinterface and zrinterface.ZRProcessCommand then
	Game.RegisterCommand("turretseat", SEAT_COMMAND)
	zrinterface.ZRProcessCommand("bind y turretseat")
end

local function say(fmt, ...) print("beams: " .. string.format(fmt, ...)) end

local function checkTypes()
	for name, type in pairs(TYPES) do
		local known = OManager.ObjectNameToType(name)
		if known ~= type then say("object type %s is %s here, the server says %d", name, tostring(known), type) end
	end
end

-- The seat: the freighter's turret when alongside it, else the ship's own.
function beams.ToggleSeat()
	if beams.seated then
		Game.LeaveTurret()
		beams.seated = nil
		if Game.SetCameraMode then Game.SetCameraMode(2) end
		say("turret seat left")
		return
	end
	local ship = game.shipObject and OE.GetObjectByID(game.shipObject)
	if not ship then return end
	local object, seat, whose = ship, OWN_SEAT, "own"
	local freighter = beams.freighter and OE.GetObjectByID(beams.freighter)
	if freighter and (freighter:GetPosition() - ship:GetPosition()):length() < ALONGSIDE then
		object, seat, whose = freighter, FREIGHTER_SEAT, "freighter"
	end
	Game.EnterTurret(InvManager.InventoryItemToType(TURRET_ITEM), object, seat)
	beams.seated = whose
	if Game.SetCameraMode then Game.SetCameraMode(6) end
	local node, id = Game.GetTurretObjectID()
	say("turret seat taken: %s turret of %s:%s, seat %d", whose, tostring(node), tostring(id), seat)
end

-- The beams' weapon groups: 3 the beam gun, 9 the lightning, 15 the locking beam (Weapon4
-- selects the three as the primary, secondary and tertiary groups), 4 the scanner (Weapon5,
-- the primary group: Space), and no other group holds their ports.
local GROUPS = { [3] = "Nose Beam Port", [9] = "Nose Arc Port", [15] = "Nose Lock Port", [4] = "Nose Scan Port" }
function beams.SetGroups(ship)
	local mine = {}
	for group, name in pairs(GROUPS) do
		local port = ship:GetPortIDByName(name)
		if port and port >= 0 then mine[port] = group end
	end
	for group = 0, ship:GetNumWeaponGroups() - 1 do
		local ports, kept, changed = ship:GetWeaponGroup(group), {}, false
		for port in pairs(ports) do
			if mine[port] then changed = true else kept[#kept + 1] = port end
		end
		if changed then ship:SetWeaponGroup(group, #kept, kept) end
	end
	for port, group in pairs(mine) do ship:SetWeaponGroup(group, 1, { port }) end
	say("weapon groups 3 9 15 hold the beam gun, the lightning and the locking beam, 4 the scanner")
end

local beamsGameEvent = GameEvent
function GameEvent(buf, source, extra)
	if beamsGameEvent then beamsGameEvent(buf, source, extra) end
	buf:BeginRead()
	-- The ship grant (201): the ship the scripts have just made.
	if buf:GetUInt8(2) == 201 and game and game.ship then beams.SetGroups(game.ship) end
end

local beamsObjectAdd = ObjectAdd
function ObjectAdd(node, id, type)
	if beamsObjectAdd then beamsObjectAdd(node, id, type) end
	if type == TYPES.sample_freighter then
		local full = node * 65536 + id
		beams.freighter = full
		if game and game.names then game.names[full] = "Freighter Hale" end
	end
end

local beamsObjectRemove = ObjectRemove
function ObjectRemove(node, id)
	if beamsObjectRemove then beamsObjectRemove(node, id) end
	if beams.freighter == node * 65536 + id then
		-- Seated in its turret: the seat goes with it.
		if beams.seated == "freighter" then beams.ToggleSeat() end
		beams.freighter = nil
		say("freighter %d:%d gone", node, id)
	end
end

local beamsUserAdd = UserAdd
function UserAdd(user, value, buf)
	if beamsUserAdd then beamsUserAdd(user, value, buf) end
	if value == 1 and not beams.checked then
		beams.checked = true
		checkTypes()
	end
end

local beamsProcessEvent = ProcessEvent
function ProcessEvent(name, arg)
	if name == "COMMAND" and arg == SEAT_COMMAND then
		if game and game.ship and not game.docked then beams.ToggleSeat() end
		return
	end
	if name == "WEAPON_GROUP_CHANGED" and game and game.ship then
		say("weapon groups %s %s %s", tostring(game.ship:GetPrimaryWeaponGroupID()),
		    tostring(game.ship:GetSecondaryWeaponGroupID()), tostring(game.ship:GetTertiaryWeaponGroupID()))
	end
	if beamsProcessEvent then beamsProcessEvent(name, arg) end
end
