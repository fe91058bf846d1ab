
-- A demo playing: the recorded player's ship (its add's type carries bit 15) is followed, and
-- its last position is logged when the demo ends ("sample: demo ship at X,Y,Z").
local demoObjectAdd = ObjectAdd
function ObjectAdd(node, id, type)
	if demoObjectAdd then demoObjectAdd(node, id, type) end
	if game.demo and type >= 32768 then game.demoShip = node * 65536 + id end
end

local demoOnIdle = OnIdle
function OnIdle(dt)
	if demoOnIdle then demoOnIdle(dt) end
	local o = game.demo and game.demoShip and OE.GetObjectByID(game.demoShip)
	if o and o:IsNotNULL() then game.demoShipAt = o:GetPosition() end
end

local demoProcessEvent = ProcessEvent
function ProcessEvent(name, arg)
	if name == "ENDDEMO" and game.demo and game.demoShipAt then
		local p = game.demoShipAt
		print(string.format("sample: demo ship at %.3f,%.3f,%.3f", p:x(), p:y(), p:z()))
	end
	if demoProcessEvent then demoProcessEvent(name, arg) end
end
