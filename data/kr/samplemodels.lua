
-- The sample sector's derelict and hulk (data/README.md): their types checked as the server
-- names them, their names for the radar's target, and a log line as each arrives.
local MODEL_TYPES = { sample_derelict = 30, sample_hulk = 31 }
local MODEL_NAMES = { [30] = "Derelict", [31] = "Hulk" }

local modelsUserAdd = UserAdd
function UserAdd(user, value, buf)
	if value == 1 and not game.node then
		for name, type in pairs(MODEL_TYPES) do
			local known = OManager.ObjectNameToType(name)
			if known ~= type then
				print(string.format("sample: object type %s is %s here, the server says %d", name, tostring(known), type))
			end
		end
	end
	if modelsUserAdd then modelsUserAdd(user, value, buf) end
end

local modelsObjectAdd = ObjectAdd
function ObjectAdd(node, id, type)
	if modelsObjectAdd then modelsObjectAdd(node, id, type) end
	local name = MODEL_NAMES[type]
	if name then
		local full = node * 65536 + id
		game.names[full] = name
		local o = OE.GetObjectByID(full)
		local p = o and o:GetPosition()
		print(string.format("sample: %s added at %s", name, p and string.format("%.0f,%.0f,%.0f", p:x(), p:y(), p:z()) or "?"))
	end
end
