-- The Kestrel's weapon groups, appended to kr/kr.lua after the game's script
-- (data/parts/83-weapongroups.sh): Space fires the primary group (the laser), F the secondary
-- (guided missiles at the radar's target, torpedoes, or both), G the tertiary (the mine layer,
-- which asks the server to drop a mine); 1, 2 and 3 select the groups. The explosions that the
-- client's missiles and mines announce to everyone come back to the client, which makes them
-- where they went off: their area damage reports the ships of other nodes inside their radius
-- to the server. The records are described in data/README.md.

weapons = {}

local GETYPE = 2
-- The explosion announcement of a detonating object (to everyone, this client included).
local EXPLOSION = 17

-- The explosion an announcement describes, made as a local object where the announcement says:
-- node, object id, type, position and orientation, then the value the explosion carries.
function weapons.Explosion(buf)
	local made = OE.CreateTempEntity(buf)
	local name = "?"
	buf:BeginRead()
	buf:GetUInt8(GETYPE)
	local node, object, type = buf:GetUInt16(7), buf:GetUInt16(8), buf:GetUInt16(10)
	local at = buf:GetVector3f(22)
	if type then name = OManager.TypeToObjectName(type) or tostring(type) end
	print(string.format("sample: explosion %s %d:%d at %.0f %.0f %.0f%s", name, node or 0, object or 0,
		at and at:x() or 0, at and at:y() or 0, at and at:z() or 0, made and "" or " not made"))
end

-- The selected groups, by their names.
local GROUPS = { [0] = "laser", [6] = "seekers", [7] = "torpedoes", [8] = "seekers and torpedoes", [12] = "mines" }
local function groupName(id) return GROUPS[id] or tostring(id) end

function weapons.Selected()
	local ship = game.ship
	if not ship then return end
	local primary, secondary, tertiary = ship:GetPrimaryWeaponGroupID(), ship:GetSecondaryWeaponGroupID(),
		ship:GetTertiaryWeaponGroupID()
	print(string.format("sample: weapon groups %s, %s, %s", groupName(primary), groupName(secondary),
		groupName(tertiary)))
end

local weaponsGameEvent = GameEvent
function GameEvent(buf, source, extra)
	buf:BeginRead()
	if buf:GetUInt8(GETYPE) == EXPLOSION then
		weapons.Explosion(buf)
		return
	end
	if weaponsGameEvent then weaponsGameEvent(buf, source, extra) end
end

local weaponsProcessEvent = ProcessEvent
function ProcessEvent(name, arg)
	if name == "WEAPON_GROUP_CHANGED" then weapons.Selected() end
	if weaponsProcessEvent then weaponsProcessEvent(name, arg) end
end
