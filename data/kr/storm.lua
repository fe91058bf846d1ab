
-- The storm region of the sample's sector (appended to kr/kr.lua after game.lua): west of the
-- way to the station, within 700 m of STORM_CENTRE, the sector's storm look comes on while the
-- player's ship is inside (Game.Storm and zrinterface.StartStormFX: the storm's fog, ambient,
-- sky and fog puffs fade in over ten seconds, and fade out again when the ship leaves). At its
-- heart lies the storm's cloud, a fog volume (the sector's rock shape, 45 times its size,
-- posted to the fog-volume list): what lies deep inside it is not drawn from outside, and
-- nothing outside it from inside. In the storm the radar and the sensor outlines reach 800 m:
-- ships beyond the fog show as fading grey outlines, such as the drone that krpeer keeps
-- scanning beside the cloud.
local STORM_CENTRE = gvector(-1200, 0, 500)
local STORM_REACH = 700
local STORM_RANGE = 800
local STORM_FADE = 10.5 -- seconds of the storm look's fade, and a little more

local storm = { inside = false, since = 0, range = STORM_RANGE }
game.storm = storm

OManager.DefineEntity("object", "sample_stormcloud", "StdObjectClass", "Fixed",
	{ MeshName = "rock", MeshFile = "hxm/rock.dfs", MeshAddType = "5", Scale = "45", NoOG = "1" })

local function cloud()
	local o = storm.cloud and OE.GetObjectByID(storm.cloud)
	if o then return end
	o = OE.CreateObject("sample_stormcloud", { position = STORM_CENTRE })
	if not o then return end
	OE.AddToWorld(o, false)
	storm.cloud = o:ID()
	print("sample: storm cloud placed")
end

-- Out of the storm: fading out as the ship flies out of it, at once when it docks or is lost.
local function leave(immediately)
	if not storm.inside then return end
	storm.inside = false
	Game.Storm(false)
	zrinterface.StopStormFX(immediately)
	print("sample: storm left")
end

local stormFly = game.fly
function game.fly()
	stormFly()
	Game.SetControlledShip(game.ship, 5000, STORM_RANGE, 5000)
	cloud()
end

local stormOnIdle = OnIdle
function OnIdle(dt)
	if stormOnIdle then stormOnIdle(dt) end
	local ship = game.shipObject and not game.docked and OE.GetObjectByID(game.shipObject)
	if not ship then
		leave(true)
		return
	end
	local p = ship:GetPosition()
	local dx, dy, dz = p:x() - STORM_CENTRE:x(), p:y() - STORM_CENTRE:y(), p:z() - STORM_CENTRE:z()
	local inside = dx * dx + dy * dy + dz * dz < STORM_REACH * STORM_REACH
	if inside and not storm.inside then
		storm.inside, storm.since, storm.full = true, 0, false
		Game.Storm(true)
		zrinterface.StartStormFX(false)
		print("sample: storm entered")
	elseif not inside and storm.inside then
		leave(false)
	elseif inside then
		storm.since = storm.since + dt
		if not storm.full and storm.since >= STORM_FADE then
			storm.full = true
			print("sample: storm full")
		end
	end
end
