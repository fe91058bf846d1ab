# The object-engine test-bed script tb/oe.lua: every name of the tables OE and OManager and of
# the class OEObject must be a function (each one that is not is printed), an empty scene is
# dumped with OE.DumpScene (the format version 1, the node id and the two empty object tables:
# 14 bytes), a box object over the
# sample collision mesh hxm/box.obb is made, moved with SetPosition and read back with
# GetPosition and GetTrajectory, and a beam fence is anchored to it (a box definition makes no
# beam); the program quits with status 0 when everything held, 1
# otherwise. The program runs it when config.ini names it ([Testbed] file=tb/oe.lua).
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/tb"
cat > "$src/tb/oe.lua" <<'LUA'
-- Object-engine test-bed: the tables' names, an empty scene dump, a box moved and read back.
local failures = 0
local function check(ok, what)
	if not ok then
		failures = failures + 1
		print("testbed: FAILED " .. what)
	end
end

local names = {
	OE = {
		"CreateObject", "AddToWorld", "SetObjectPosition", "SetObjectSelectability",
		"SetObjectOrientation", "SetObjectHideFromRadar", "SetMineInfo", "ObjectExplode",
		"SetObjectShieldInfo", "GetObjectByID", "SplitNodeObjectID", "GetObjectTypeByID",
		"GetObjectParameterByID", "GetRemoteObjects", "GetLocalObjects", "GetRemoteObjectCount",
		"GetLocalObjectCount", "OctreeQuerySphereEmpty", "OctreeQuerySphere",
		"OctreeQueryCylinderEmpty", "OctreeQueryCylinderEmptyExact", "OctreeQueryCylinder",
		"IsPointInsideObject", "GetDistanceCenterByID", "DumpScene", "Interact", "Update",
		"UpdateTime", "ProcessUpdateQueue", "FindMajorWorldAxis", "DoFrame", "Pause", "Clear",
		"SetID", "GetID", "IsPrimaryType", "FrameAdvance", "SetNumWorkerThreads", "MakeBeamObject",
	},
	OManager = {
		"AddObjectDef", "GetObjectPrototype", "TypeToClassType", "TypeToGenericClassType",
		"TypeToObjectName", "ObjectNameToType", "DefineEntity", "GetParameter",
		"FindObjectsByGenericType",
	},
	OEObject = {
		"IsNotNULL", "ID", "IsValid", "Node", "ObjectID", "GetObjectType", "GetTrajectory",
		"GetControls", "GetParentID", "GetRadius", "GetPosition", "GetWorldPosition",
		"GetOrientation", "GetWorldAxis_t", "GetAxis_t", "GetVolume", "GetColor", "GetOverlayIndex",
		"GetClassType", "GetGenericClassType", "GetDescription", "DistanceExact", "DistanceCenter",
		"DistanceCenterPoint", "DistancePoint", "GetParameter", "GetExtraNode", "GetNumExtraNodes",
		"GetMass", "GetBaseMass", "VelocityOf", "GetHealth", "Release", "SetColor", "SetOverlayIndex",
		"GetCargoType", "GetCargoData", "GetCargoQuantity", "SetDisabledTag", "GetDisabledTag",
		"Explode", "Unexplode", "Create", "AddToWorld", "SetPosition", "SetOrientation", "GetState",
		"SetState", "SetTrajectory", "SetDynamic", "AddChild", "RemoveFromWorld", "SendUpdate",
		"PseudoExplode", "SetCargoType", "SetCargoData", "SetCargoQuantity", "SetZoneExtents",
		"GetZoneExtents", "SetTarget", "GetPowerupTimeout", "SetPowerupTimeout",
		"SetInvulnerableTimer", "GetInvulnerableTimer", "SetDescription", "SetRadius",
		"SetRadarBlipType", "SetHUDIconType", "SetVisibility", "SetMass", "SetShieldStrength",
		"GetShieldStrength", "SetShieldMaxStrength", "GetShieldMaxStrength", "SetShieldRechargeRate",
		"GetShieldRechargeRate", "GetDamageAmount", "ApplyDamage", "IsNearInFront", "SetOwnerChar",
		"GetOwnerChar", "SetOwnerGroup", "GetOwnerGroup", "SetOwnerNode", "GetOwnerNode",
	},
}
local counts = { OE = 39, OManager = 9, OEObject = 85 }
for _, table in ipairs({ "OE", "OManager", "OEObject" }) do
	check(#names[table] == counts[table], table .. " lists " .. #names[table] .. " names")
	for _, name in ipairs(names[table]) do
		check(type(_G[table][name]) == "function", table .. "." .. name .. " is not a function")
	end
end

-- The empty scene: the version (1, in the machine's order), the node id, no objects.
local dump = "oe_scene.dmp"
os.remove(dump)
OE.DumpScene(dump)
local f = io.open(dump, "rb")
local bytes = f and f:read("*a") or ""
if f then f:close() end
local want = 14
check(#bytes == want, "the scene dump has " .. #bytes .. " bytes, not " .. want)
check(bytes:sub(1, 4) == string.char(1, 0, 0, 0), "the scene dump starts with the version 1")
if #bytes >= 14 then
	local node = bytes:byte(5) + 256 * bytes:byte(6)
	check(node == OE.GetID(), "the scene dump names node " .. node)
	check(bytes:sub(7, 14) == string.rep(string.char(0), 8), "the scene dump's tables are empty")
end

-- A box over the sample collision mesh, moved and read back.
OManager.DefineEntity("object", "tb_box", "StdObjectClass", "Fixed", { MeshName = "box" })
local box = OE.CreateObject("tb_box", { position = gvector(0, 0, 20) })
check(box ~= nil and box:IsNotNULL(), "the box is made")
if box then
	check(OE.AddToWorld(box, false) == true, "the box enters the world")
	box:SetPosition(gvector(3, 4, 5))
	local p = box:GetPosition()
	check(p:x() == 3 and p:y() == 4 and p:z() == 5, "GetPosition reads the new position back")
	local t = box:GetTrajectory()
	check(t.position:x() == 3 and t.position:y() == 4 and t.position:z() == 5, "GetTrajectory's position")
	check(t.velocity:lengthsqr() == 0 and t.orientation:w() == 1, "GetTrajectory's velocity and orientation")
	check(OE.GetLocalObjectCount() == 1, "one local object")
	check(OE.GetObjectByID(box:ID()):ID() == box:ID(), "the box is found by its id")
	local d = box:DistanceCenterPoint(gvector(3, 4, 8))
	check(d == 9, "the squared distance from the centre is " .. tostring(d))
	check(box:GetVolume() == 8, "the box's collision mesh is the sample's 2 x 2 x 2 cube")

	-- A beam fence anchored to the box; a definition of another class makes no beam.
	OManager.DefineEntity("object", "tb_fence", "BeamFenceClass", "Generic", {})
	local beam = OE.MakeBeamObject("tb_fence", gvector(0, 0, 0), gvector(0, 0, 2), box)
	check(beam ~= nil and beam:IsValid(), "the beam fence enters the world")
	check(beam ~= nil and beam:GetClassType() == 14, "the beam is of class type 14")
	check(OE.MakeBeamObject("tb_box", gvector(0, 0, 0), gvector(0, 0, 1)) == nil, "a box makes no beam")
	if beam then beam:RemoveFromWorld() end
end

if failures == 0 then
	print("testbed: oe all held")
	Game.Quit(0)
else
	print("testbed: oe " .. failures .. " failed")
	Game.Quit(1)
end
LUA
