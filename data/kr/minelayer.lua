-- The sample's mine layer, appended to kr/kr.lua after the beams: with `krpeer --mine-layer
-- X,Y,Z` an enemy drone waits beside the route to the station, lays a mine at X,Y,Z as the
-- ship comes near and turns away; once the mine's explosion has reached the ship it fires a
-- seeker at it, and the radar warns of the lock (the blinking blip, the beeps growing faster
-- as it closes in, the steady tone inside 50 m). The server adds the mine as an object of this
-- client's node, so this client's mine code arms it and sets it off; its state carries the
-- owner's character id, the mine layer's id (node << 16 | object). The scripts give the mine
-- the owner's node, so that it spares that node's ships and takes the player's as its
-- hostile. The records are described in data/README.md ("The mine layer").

minelayer = {}

local TYPES = { sample_missile = 32, sample_mine = 34 }

local function say(fmt, ...) print("sample: " .. string.format(fmt, ...)) end

local checked = false
local function checkTypes()
	if checked then return end
	checked = true
	for name, type in pairs(TYPES) do
		local known = OManager.ObjectNameToType(name)
		if known ~= type then say("object type %s is %s here, the server says %d", name, tostring(known), type) end
	end
end

local minelayerObjectAdd = ObjectAdd
function ObjectAdd(node, id, type)
	if minelayerObjectAdd then minelayerObjectAdd(node, id, type) end
	checkTypes()
	local full = node * 65536 + id
	if type == TYPES.sample_mine and node == game.node then
		local mine = OE.GetObjectByID(full)
		local owner = mine and mine:GetOwnerChar() or 0
		if owner ~= 0 then
			local ownerNode = math.floor(owner / 65536)
			mine:SetOwnerNode(ownerNode)
			game.names[owner] = "Mine layer"
			say("mine %d:%d laid by %d:%d", node, id, ownerNode, owner % 65536)
		end
	elseif type == TYPES.sample_missile and node ~= game.node then
		say("seeker %d:%d incoming", node, id)
	end
end
