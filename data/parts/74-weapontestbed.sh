# The weapon test-bed script tb/weapons.lua: over the sample's weapon definitions, each kind
# of shot is made beside a ship of another node (node 5) in a lane of its own and flown
# through the running engine: the dart and the laser bolt hit and leave their explosions at
# the contact, the seeker steers onto a ship off its course and goes off by proximity, and the
# beam is cut to the ship in its path. The program quits with status 0 when everything held,
# 1 otherwise. The program runs it when config.ini names it ([Testbed] file=tb/weapons.lua).
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/tb"
cat > "$src/tb/weapons.lua" <<'LUA'
-- Weapon test-bed: the sample's weapons flown at ships of another node.
local failures = 0
local function check(ok, what)
	if not ok then
		failures = failures + 1
		print("testbed: FAILED " .. what)
	end
end

-- Every sample weapon type is defined with its class.
local classes = { StdLaser = 2, LaserSparks = 9, StdExplosion = 9, missile_dart = 2, missile_seeker = 3,
	beam_basic = 7, explosion_small = 9 }
local types = {}
for name, class in pairs(classes) do
	types[name] = OManager.ObjectNameToType(name)
	local got = types[name] and OManager.TypeToClassType(types[name])
	check(got == class, name .. " is of class " .. tostring(got) .. ", not " .. class)
end

local remoteNode = 5
local function ship(id, at)
	local s = OE.CreateObject("ship_shuttle", { position = at }, remoteNode, id)
	check(s ~= nil and OE.AddToWorld(s, false), "ship " .. id .. " enters the world")
	return s
end
local function shot(name, at, velocity)
	local o = OE.CreateObject(name, { position = at, velocity = velocity or gvector(0, 0, 0) })
	check(o ~= nil and OE.AddToWorld(o, true), name .. " enters the world")
	return o
end

-- Lanes 300 apart along x, every shot flying along +z.
local dartTarget = ship(1, gvector(0, 0, 120))
local dart = shot("missile_dart", gvector(0, 0, 0), gvector(0, 0, 150))
local boltTarget = ship(2, gvector(300, 0, 100))
local bolt = shot("StdLaser", gvector(300, 0, 0), gvector(0, 0, 200))
-- 40 off the seeker's course: flown straight it would pass outside its fuse radius.
local seekerTarget = ship(3, gvector(640, 0, 250))
local seeker = shot("missile_seeker", gvector(600, 0, 0))
if seeker then seeker:SetTarget(seekerTarget) end
local beamTarget = ship(4, gvector(900, 0, 100))
local beam = shot("beam_basic", gvector(900, 0, 0))

local seen = {}        -- explosion types seen among the local objects
local gone = {}        -- frame at which each shot left the world
local closest = 1e30   -- the seeker's smallest distance to its target
local beamLength
local frames = 0
local shots = { dart = dart, bolt = bolt, seeker = seeker }

function OnIdle(dt)
	frames = frames + 1
	for _, o in ipairs(OE.GetLocalObjects()) do
		local t = o:GetObjectType()
		if t == types.explosion_small then seen.explosion_small = seen.explosion_small or frames end
		if t == types.LaserSparks then seen.LaserSparks = seen.LaserSparks or frames end
	end
	for name, o in pairs(shots) do
		if not gone[name] and not o:IsValid() then gone[name] = frames end
	end
	if seeker:IsValid() then
		local d = seeker:GetPosition() - seekerTarget:GetPosition()
		closest = math.min(closest, d:length())
	end
	if not beamLength and beam:IsValid() then beamLength = beam:GetRadius() end
	if frames < 600 and not (gone.dart and gone.bolt and gone.seeker) then return end

	-- 16 ms frames: the dart reaches its ship after some 0.8 s, the bolt after 0.5 s; the
	-- bolt's own time-out is 2 s.
	check(gone.dart and gone.dart < 100, "the dart left the world at frame " .. tostring(gone.dart))
	check(seen.explosion_small, "the dart's explosion was made")
	check(gone.bolt and gone.bolt < 75, "the bolt left the world at frame " .. tostring(gone.bolt))
	check(seen.LaserSparks, "the bolt's sparks were made")
	check(gone.seeker and gone.seeker < 600, "the seeker went off at frame " .. tostring(gone.seeker))
	check(closest < 14, string.format("the seeker came within %.1f of its target", closest))
	check(beamLength and beamLength > 80 and beamLength < 103,
	      "the beam was cut to " .. tostring(beamLength) .. " by the ship 100 ahead")
	print(string.format("testbed: dart gone %s, bolt gone %s, seeker gone %s at %.1f, beam %.1f",
	                    tostring(gone.dart), tostring(gone.bolt), tostring(gone.seeker), closest, beamLength or -1))
	if failures == 0 then
		print("testbed: weapons all held")
		Game.Quit(0)
	else
		print("testbed: weapons " .. failures .. " failed")
		Game.Quit(1)
	end
end

Testbed.GameLoop()
LUA
