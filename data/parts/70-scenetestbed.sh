# The scene test-bed scripts. tb/scene.lua: the sample ship "shuttle" as a game object's scene
# object ahead of the camera on +z, one directional light, a few frames driven by the script,
# a screenshot through the console command "dump", then the program quits. The program runs
# it when config.ini names it ([Testbed] file=tb/scene.lua). TESTBED_FRAMES, set before the
# script, overrides the number of frames.
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/tb"

# The end of every test-bed script: one light, the camera at the origin looking along +z, the
# frames, a screenshot through "dump", quit.
testbed_tail() {
  cat <<'LUA'

-- A directional light is given by the direction towards it (it shines the other way): here
-- from above, a little to the left and behind the camera (the camera looks along +z with +y
-- up, so +x lies on the screen's right), so that the ship's tall fin throws its shadow down
-- the upper right of the hull; eye 2 looks where eye 0 does.
zrinterface.AddDirectionalLight(gvector(-0.25, 0.7, -0.6))
zrinterface.SetCamera(gvector(0, 0, 0), gvector(0, 0, 1), gvector(0, 1, 0))

local drawn = 0
for i = 1, frames do
	local dt, closing = zrinterface.ZRPoll()
	if closing then break end
	zrinterface.ZRUpdateFrame(dt)
	zrinterface.ZRRenderFrame(dt)
	drawn = i
end
zrinterface.ZRProcessCommand("dump")
print("testbed: " .. drawn .. " frames, dump written")
Game.Quit()
LUA
}
cat > "$src/tb/scene.lua" <<'LUA'
-- Scene test-bed: the sample ship lit by one light, a screenshot, quit.
local frames = tonumber(TESTBED_FRAMES) or 30

-- The ship: a standard object whose scene object is the sample mesh (no collision tree). The
-- object manager loads the mesh with the definition's prototype; the object posts its copy to
-- the scene when it enters the world.
OManager.DefineEntity("object", "tb_shuttle", "StdObjectClass", "Generic",
	{ MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs", NoOG = "1" })
local ship = OE.CreateObject("tb_shuttle", { position = gvector(0, 0, 14) })
if ship then OE.AddToWorld(ship, false) end
print("testbed: ship " .. (ship and "added" or "not made"))
LUA
testbed_tail >> "$src/tb/scene.lua"

# The effects test-bed script tb/effects.lua: the sample beacon as a standard object ahead of
# the camera; the node tag at its mast's top starts the sample fountain as a child of its
# scene object, so the sparks rise from the mast in a narrow cone. Frames, a screenshot
# through "dump", quit. TESTBED_FRAMES, set before the script, overrides the frame count.
cat > "$src/tb/effects.lua" <<'LUA'
-- Effects test-bed: the beacon and the fountain its node tag starts, a screenshot, quit.
local frames = tonumber(TESTBED_FRAMES) or 90

OManager.DefineEntity("object", "tb_beacon", "StdObjectClass", "Generic",
	{ MeshName = "beacon", MeshFile = "hxm/beacon.dfs", NoOG = "1" })
local beacon = OE.CreateObject("tb_beacon", { position = gvector(0, -6, 24) })
if beacon then OE.AddToWorld(beacon, false) end
print("testbed: beacon " .. (beacon and "added" or "not made"))
LUA
testbed_tail >> "$src/tb/effects.lua"

# The collision test-bed script tb/collision.lua: the sample ship as a standard object with
# its collision tree (hxm/shuttle.obb, made by 65-collision.sh) ahead of the camera, lit as in
# tb/scene.lua; started with "-o" the program draws the tree's triangles in place of the model.
# Frames, a screenshot through "dump", quit. TESTBED_FRAMES overrides the frame count.
cat > "$src/tb/collision.lua" <<'LUA'
-- Collision test-bed: the ship with its collision tree, a screenshot, quit.
local frames = tonumber(TESTBED_FRAMES) or 30

OManager.DefineEntity("object", "tb_hull", "StdObjectClass", "Generic",
	{ MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs" })
local hull = OE.CreateObject("tb_hull", { position = gvector(0, 0, 14) })
if hull then OE.AddToWorld(hull, false) end
print("testbed: hull " .. (hull and "added" or "not made"))
LUA
testbed_tail >> "$src/tb/collision.lua"

# The sector test-bed script tb/sector.lua: the sample sector background (lua/backgrounds.lua)
# seen towards its planet, a screenshot through "dump"; then the storm look at once and a
# second screenshot, then the program quits. TESTBED_FRAMES, set before the script, overrides
# the frame count of each part.
cat > "$src/tb/sector.lua" <<'LUA'
-- Sector test-bed: the sample background towards its planet, then in a storm.
local frames = tonumber(TESTBED_FRAMES) or 30

zrinterface.SetCamera(gvector(0, 0, 0), gvector(-0.339, -0.127, 0.932), gvector(0, 1, 0))
zrinterface.InitializeLevelGfx(5, 0)
zrinterface.Draw3DScene(true)

local function run(label)
	local drawn = 0
	for i = 1, frames do
		local dt, closing = zrinterface.ZRPoll()
		if closing then break end
		zrinterface.ZRUpdateFrame(dt)
		zrinterface.ZRRenderFrame(dt)
		drawn = i
	end
	zrinterface.ZRProcessCommand("dump")
	print("testbed: " .. label .. " " .. drawn .. " frames, dump written")
end

run("sector")
zrinterface.StartStormFX(true)
run("storm")
Game.Quit()
LUA
