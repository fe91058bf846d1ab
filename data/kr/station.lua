-- The sample's station menu, appended to kr/kr.lua after the sample game: docked at Tarn
-- Station the player gets a menu of five pages in place of the flight. Its layout is the
-- description file ui/station.led (the dialog, the menu's place, the tab box and the pages'
-- fixed texts); the controls that answer are made here and put into the pages' named boxes.
--   Hangar:  the ship in a model view (it turns with the mouse), its ports as a tree (a port,
--            the add-on on it, and the weapon groups), the station's stock of add-ons; an
--            add-on is fitted by dragging it from the stock onto the ship's view and taken off
--            by dragging it from the tree onto the stock. Each change goes to the server as the
--            ship item's state, which answers it.
--   Market:  the cargo on sale in a matrix (a click on a column's title sorts by it); "Buy"
--            asks the quantity (the data-entry dialog), asks to confirm, shows the transfer on a progress bar and puts
--            the goods into the hold list.
--   Map:     the sector's navigation map; a click on an item selects it as the radar's target.
--   Comms:   a chat line (the chat's own flood limits), the server's echo, the voice channels of
--            the voice library (connect, join, the status) and the station's news, fetched in
--            the background.
--   Options: the renderer's options and the renderer, the key bindings (rebind a key in a key
--            dialog) with a joystick's calibration when one is present, the sound volumes.
-- The keyboard alone reaches every control: Tab and the arrows move between the controls of
-- the page that shows, Page Up and Page Down (or the "< Page" and "Page >" buttons) turn the
-- pages. Enter, Escape or "Launch" leaves. The menu bar's Ship > "Name the ship..." names the
-- ship in the text editor (the name shows on the hangar's badge), Ship > "Choose the ship..."
-- (or the hangar's "Ship..." button) another of the station's ships (data/kr/ships.lua);
-- Station > "Destination..." picks the radar's target from a list. The sample's game events 207-209 are described in
-- data/README.md.

station = {}

local FIT_REQUEST, FIT_ANSWER, BUY_REQUEST = 207, 208, 209
-- The station's news: a file of the program folder (the working directory).
local NEWS_URL = "file:///proc/self/cwd/ui/news.txt"
local GETYPE, NONE, ASCII, CHATSCOPE, STATESIZE = 2, 0, 5, 17, 12
local SERVER = 0x80000000

local function say(fmt, ...) print("station: " .. string.format(fmt, ...)) end

local function send(type, fill)
	local e = EventBuffer()
	e:BeginWrite()
	e:PutUInt8(type, GETYPE)
	if fill then fill(e) end
	e:EndWrite()
	zrnet.SendGameEvent(e, SERVER)
end

local function box(name) return iup.GetHandle(name) end
-- The controls into a named box of the layout, in place of its placeholder space.
local function put(name, ...)
	local into = box(name)
	for _, child in ipairs({ ... }) do iup.Append(into, iup.handleof(child)) end
	local space = box(name .. "Space")
	if space then iup.Destroy(space) end
end

-- The station's add-on stock, two of each; an add-on fitted from it becomes an item of the
-- player's (ids from 3001; the ship's own add-ons have theirs from the grant). The stock list
-- is shorter than its items: a list that scrolls is one that starts a drag.
local STOCK = { "laser_basic_item", "laser_basic_item", "Blaster01", "Blaster01", "engine_basic_item",
	"engine_basic_item", "sample_cell_item", "sample_cell_item" }
-- The cargo on sale: item definition, price, stock.
local CARGO = {
	{ "ore", 12, 400 },
	{ "sample_ice", 7, 900 },
	{ "sample_fuel", 31, 120 },
	{ "sample_medicine", 86, 40 },
	{ "courier_package", 250, 3 },
}

local nextId = 3000
local function newItem(name)
	nextId = nextId + 1
	local t = { itemtype = InvManager.InventoryItemToType(name), itemid = nextId }
	local item = InventoryItem(t)
	if item then item:SetID(nextId, 1) end
	return item
end

-- ---- Hangar ----------------------------------------------------------------------------

local function shipItem() return game and game.ship end

-- The tree: the ship, a branch per port with the add-on on it, and the weapon groups.
local function fillTree()
	local tree, ship = station.tree, shipItem()
	if not (tree and ship) then return end
	iup.SetAttribute(tree.handle, "DELNODE0", "CHILDREN")
	iup.TreeSetAttribute(tree.handle, "NAME", 0, ship:GetName() or "Ship")
	station.portOfNode = {}
	local ports = ship:GetNumAddonPorts() or 0
	-- Added in reverse below the root: each new branch goes first.
	-- The groups that fire some port, each with its ports.
	iup.TreeSetAttribute(tree.handle, "ADDBRANCH", 0, "Weapon groups")
	for g = (ship:GetNumWeaponGroups() or 0) - 1, 0, -1 do
		local members = {}
		for port in pairs(ship:GetWeaponGroup(g) or {}) do members[#members + 1] = port end
		table.sort(members)
		if #members > 0 then
			iup.TreeSetAttribute(tree.handle, "ADDLEAF", 1, "Group " .. (g + 1) .. ": port " .. table.concat(members, ", "))
		end
	end
	for port = ports - 1, 0, -1 do
		local id = ship:GetItemIDAtPort(port)
		local mounted = id and id ~= 0 and game.FindItem(id)
		local info = ship:GetPortInfo(port)
		iup.TreeSetAttribute(tree.handle, "ADDBRANCH", 0, "Port " .. port .. ": " .. ((info and info.name) or "?"))
		if mounted then
			iup.TreeSetAttribute(tree.handle, "ADDLEAF", 1, mounted:GetName())
			iup.TreeSetUserId(tree.handle, 2, { port = port, item = mounted })
		end
	end
	say("tree of %d ports", ports)
end

local function fillStock()
	local list = station.stock
	iup.SetAttribute(list.handle, "1", nil)
	for i, name in ipairs(station.stockItems) do
		iup.SetAttribute(list.handle, tostring(i), name.label)
	end
	iup.SetAttribute(list.handle, tostring(#station.stockItems + 1), nil)
end

-- The ship item's state to the server: it answers with the state it keeps.
local function sendFit(what)
	local ship = shipItem()
	local state = EventBuffer()
	state:BeginWrite()
	ship:GetState(state)
	state:EndWrite()
	send(FIT_REQUEST, function(e)
		e:PutUInt32(ship:ID(), NONE)
		e:PutPacket(state, STATESIZE)
	end)
	say("fit sent: %s", what)
end

local function fit(entry)
	local ship = shipItem()
	local item = newItem(entry.name)
	if not (ship and item) then return false end
	game.OwnItem(item)
	local ok = ship:ConnectItemToDefLoc(item)
	if not ok then
		say("no free port for %s", item:GetName())
		return false
	end
	for i, e in ipairs(station.stockItems) do
		if e == entry then table.remove(station.stockItems, i) break end
	end
	fillStock()
	fillTree()
	sendFit("fitted " .. item:GetName() .. " at port " .. tostring(ship:GetPortIDOfItem(item:ID())))
	return true
end

local function unfit(data)
	local ship = shipItem()
	if not (ship and data and data.item) then return false end
	ship:DisconnectItem(data.item)
	table.insert(station.stockItems, 1, { name = data.item:GetItemTypeName(), label = data.item:GetName() })
	fillStock()
	fillTree()
	sendFit("took off " .. data.item:GetName() .. " from port " .. data.port)
	return true
end

local function hangar()
	station.view = iup.modelview{ rastersize = "300x240",
		dragenter_cb = function(self, data) return data.stock and 4 or 0 end,
		dragover_cb = function(self, x, y, keys, effects) return 4 end,
		drop_cb = function(self, data)
			if data.stock and fit(data.stock) then return 4 end
			return 0
		end,
	}
	station.tree = iup.tree{ rastersize = "220x240",
		begindrag_cb = function(self, id)
			local data = iup.TreeGetUserId(self.handle, id)
			if data then iup.DoDragDrop({ mounted = data }, self.handle, 4) end
		end,
		querycontinuedrag_cb = function(self, first, keys) if keys % 2 == 0 then return 2 end return 1 end,
	}
	station.stockItems = {}
	for _, name in ipairs(STOCK) do
		local p = InvManager.GetInventoryItemPrototype(InvManager.InventoryItemToType(name))
		station.stockItems[#station.stockItems + 1] = { name = name, label = p and p:GetName() or name }
	end
	station.stock = iup.list{ rastersize = "200x100",
		begindrag_cb = function(self, index)
			local entry = station.stockItems[index]
			if entry then iup.DoDragDrop({ stock = entry }, self.handle, 4) end
		end,
		querycontinuedrag_cb = function(self, first, keys) if keys % 2 == 0 then return 2 end return 1 end,
		dragenter_cb = function(self, data) return data.mounted and 4 or 0 end,
		dragover_cb = function(self) return 4 end,
		drop_cb = function(self, data)
			if data.mounted and unfit(data.mounted) then return 4 end
			return 0
		end,
	}
	-- The ship's name over its hull colour, in an absolute box beside the view.
	station.shipName = station.shipName or "KESTREL"
	station.badge = iup.label{ title = station.shipName, cx = "8", cy = "4", fgcolor = "255 255 255", rastersize = "82x16" }
	local badge = iup.cbox{ iup.canvas{ rastersize = "90x24", bgcolor = "60 90 150", cx = "0", cy = "0" },
		station.badge, rastersize = "90x24" }
	-- The station's other ships (data/kr/ships.lua): a list dialog to choose one.
	local choose = iup.button{ title = "Ship...", size = "60",
		action = function() if ships then return ships.Choose() end return iup.DEFAULT end }
	put("stationHangarTop", iup.sbox{ station.tree, direction = "EAST" }, iup.vbox{ badge, station.view, gap = "4" },
		iup.vbox{ station.stock, choose, gap = "4" })
	fillStock()
	fillTree()
end

-- ---- Market ----------------------------------------------------------------------------

local function fillMarket()
	local m = station.market
	for line, row in ipairs(station.cargo) do
		iup.MatrixSetCell(m.handle, line, 1, row.label)
		iup.MatrixSetCell(m.handle, line, 2, tostring(row.price))
		iup.MatrixSetCell(m.handle, line, 3, tostring(row.stock))
	end
end

local function fillHold()
	local list = station.hold
	iup.SetAttribute(list.handle, "1", nil)
	for i, e in ipairs(station.holdItems) do
		iup.SetAttribute(list.handle, tostring(i), e.quantity .. " x " .. e.item:GetName())
	end
	iup.SetAttribute(list.handle, tostring(#station.holdItems + 1), nil)
end

-- The transfer: the progress bar fills on a timer, then the goods are in the hold.
local function transfer(row, quantity)
	station.progress.VALUE = "0"
	local step = 0
	station.transferTimer = iup.timer{ time = 50, action_cb = function()
		step = step + 1
		station.progress.VALUE = tostring(step / 20)
		if step < 20 then return iup.DEFAULT end
		station.transferTimer.RUN = "NO"
		local item = newItem(row.name)
		if item then
			local have = item:GetQuantity() or 0
			if have < quantity then item:IncrementQuantity(quantity - have) end
			item:SetContainer(station.holdItem:ID())
			game.OwnItem(item)
			station.holdItems[#station.holdItems + 1] = { item = item, quantity = item:GetQuantity() or quantity }
		end
		row.stock = row.stock - quantity
		fillMarket()
		fillHold()
		send(BUY_REQUEST, function(e)
			e:PutString(row.name, ASCII)
			e:PutUInt32(quantity, NONE)
		end)
		say("bought %d x %s", quantity, row.label)
		return iup.DEFAULT
	end }
	station.transferTimer.RUN = "YES"
end

function station.Buy()
	local line = tonumber(station.selectedLine or 1)
	local row = station.cargo[line]
	if not row then return iup.DEFAULT end
	say("quantity asked for %s", row.label)
	local text = iup.Scanf("Buy " .. row.label .. "\nQuantity %5.5%d\n", 1)
	local quantity = tonumber(text or "")
	if not quantity or quantity < 1 or quantity ~= math.floor(quantity) or quantity > row.stock then
		say("no purchase (%s)", tostring(text))
		return iup.DEFAULT
	end
	say("confirm %d x %s", quantity, row.label)
	local answer = iup.Alarm("Buy", string.format("Buy %d x %s for %d credits?", quantity, row.label,
		quantity * row.price), "Buy", "Cancel")
	if answer ~= 1 then
		say("purchase cancelled")
		return iup.DEFAULT
	end
	transfer(row, quantity)
	return iup.DEFAULT
end

local function market()
	station.cargo = {}
	for _, c in ipairs(CARGO) do
		local p = InvManager.GetInventoryItemPrototype(InvManager.InventoryItemToType(c[1]))
		station.cargo[#station.cargo + 1] = { name = c[1], label = p and p:GetName() or c[1], price = c[2], stock = c[3] }
	end
	station.market = iup.matrix{ numcol = 3, numlin = #station.cargo, rastersize = "380x160",
		click_cb = function(self, line, column)
			if line == 0 then
				local key = ({ "label", "price", "stock" })[column]
				if key then
					table.sort(station.cargo, function(a, b) return a[key] < b[key] end)
					fillMarket()
					say("market sorted by %s", key)
				end
			else
				station.selectedLine = line
			end
			return iup.DEFAULT
		end,
	}
	iup.MatrixSetCell(station.market.handle, 0, 1, "Goods")
	iup.MatrixSetCell(station.market.handle, 0, 2, "Price")
	iup.MatrixSetCell(station.market.handle, 0, 3, "Stock")
	station.holdItem = newItem("cargo_hold")
	if station.holdItem then game.OwnItem(station.holdItem) end
	station.holdItems = {}
	station.hold = iup.list{ rastersize = "220x160" }
	station.progress = iup.progressbar{ value = 0, rastersize = "380x16", lowercolor = "90 200 120 255",
		uppercolor = "40 40 48 255" }
	local buy = iup.button{ title = "Buy", size = "60", action = function() return station.Buy() end }
	iup.SetHandle("stationBuy", buy.handle)
	put("stationMarketTop", station.market, station.hold)
	put("stationMarketBottom", buy, station.progress)
	fillMarket()
end

-- The ship's name (Ship > Name the ship): the text editor's first line, shown on the badge.
function station.NameShip()
	say("name asked")
	local status, text = iup.GetText("Name the ship", station.shipName or "")
	local name = status == 1 and text and text:match("^[^\n]*"):match("^%s*(.-)%s*$") or ""
	if name == "" then
		say("name kept: %s", tostring(station.shipName))
		return iup.DEFAULT
	end
	station.shipName = name:sub(1, 12)
	if station.badge then station.badge.TITLE = station.shipName end
	say("ship named %s", station.shipName)
	return iup.DEFAULT
end

-- ---- Map -------------------------------------------------------------------------------

-- The objects of the map's items (maps/tarn.lua), by the item's index from 0: the start point
-- (none), the three drones, Tarn Station.
local MAP_OBJECTS = { [1] = 2 * 65536 + 3, [2] = 2 * 65536 + 4, [3] = 2 * 65536 + 5, [4] = 2 * 65536 + 1 }

local function map()
	station.nav = iup.navmap{ rastersize = "560x260",
		click_cb = function(self, index)
			local full = MAP_OBJECTS[tonumber(index)]
			if full and radar and radar.SetRadarSelection then
				radar.SetRadarSelection(math.floor(full / 65536), full % 65536)
				say("map selected %s", game.TargetName() or tostring(full))
			end
			return iup.DEFAULT
		end,
	}
	put("stationMap", station.nav)
	station.nav.UNIMAP = "maps/tarn.lua"
end

-- The destination (Station > Destination): one of the map's objects picked from a list,
-- made the radar's target.
local DESTINATIONS = { { "Tarn Station", 4 }, { "Drone 1", 1 }, { "Drone 2", 2 }, { "Drone 3", 3 } }

function station.PickDestination()
	local names, marks = {}, {}
	for i, d in ipairs(DESTINATIONS) do names[i], marks[i] = d[1], 0 end
	say("destination asked")
	local picked = iup.ListDialog(1, "Destination", #names, names, 1, 24, 2 * #names + 1, marks)
	local d = picked and DESTINATIONS[picked + 1]
	local full = d and MAP_OBJECTS[d[2]]
	if not (full and radar and radar.SetRadarSelection) then
		say("no destination")
		return iup.DEFAULT
	end
	radar.SetRadarSelection(math.floor(full / 65536), full % 65536)
	say("destination %s", game.TargetName() or d[1])
	return iup.DEFAULT
end

-- ---- Comms -----------------------------------------------------------------------------

local function addLine(list, count, text)
	station[count] = station[count] + 1
	iup.SetAttribute(list.handle, tostring(station[count]), text)
end

function station.SendChat()
	local text = station.chatLine.VALUE or ""
	if text == "" then return iup.DEFAULT end
	zrnet.SendChat(text, 0, 0)
	station.chatLine.VALUE = ""
	say("chat sent: %s", text)
	return iup.DEFAULT
end

local function voice()
	if not (VoiceChat and VoiceChat.Initialize) then
		station.voiceStatus.TITLE = "Voice: no voice library"
		return
	end
	if not VoiceChat.IsInitialized() then VoiceChat.Initialize() end
	if not VoiceChat.IsConnected() then
		local pilot = (login and login.name and login.name.VALUE) or "Pilot"
		VoiceChat.Connect(pilot, "Tarn", "", "", "tarn.voice")
	end
end

function VoiceChatonConnectStatusChangeEvent(status)
	if station.voiceStatus then station.voiceStatus.TITLE = "Voice: " .. (({ [0] = "offline", "connecting", "connected" })[status] or tostring(status)) end
	say("voice status %d", status)
end
function VoiceChatonNewChannelEvent(id, parent)
	if not station.channels then return end
	station.channelIds[#station.channelIds + 1] = id
	addLine(station.channels, "channelCount", "Channel " .. id)
	say("voice channel %d", id)
end
function VoiceChatonClientMoveEvent(client, from, to)
	if station.voiceStatus and client == VoiceChat.GetClientID() then
		station.voiceStatus.TITLE = "Voice: in channel " .. string.format("%.0f", to)
		say("voice joined %.0f", to)
	end
end

function station.Join()
	local index = tonumber(station.channels.VALUE or "")
	local id = index and station.channelIds[index]
	if id and VoiceChat and VoiceChat.ChangeChannel then
		VoiceChat.ChangeChannel("", id, -1)
		say("voice join %d", id)
	end
	return iup.DEFAULT
end

local function news()
	if not (cURL and cURL.easy_init) then
		station.news.VALUE = "No news service."
		return
	end
	-- In the background: the reply's chunks arrive in later frames. The news file lies in the
	-- program folder, the working directory.
	local c = cURL.easy_init()
	local parts = {}
	c:setopt_url(NEWS_URL)
	station.newsTransfer = c
	c:perform_async({
		write = function(s) parts[#parts + 1] = s end,
		done = function()
			if station.news then station.news.VALUE = table.concat(parts) end
			say("news fetched: %s", (table.concat(parts):match("^[^\n]*")))
		end,
		err = function(message)
			if station.news then station.news.VALUE = "The news could not be fetched." end
			say("news failed: %s", tostring(message))
		end,
	})
end

local function comms()
	station.chat = iup.list{ rastersize = "300x120" }
	station.chatCount = 0
	station.chatLine = iup.text{ rastersize = "240x22", nc = "180" }
	local sendButton = iup.button{ title = "Send", size = "50", action = function() return station.SendChat() end }
	iup.SetHandle("stationSend", sendButton.handle)
	station.channels = iup.list{ rastersize = "200x80" }
	station.channelIds, station.channelCount = {}, 0
	station.voiceStatus = iup.label{ title = "Voice: offline", size = "200" }
	local join = iup.button{ title = "Join", size = "50", action = function() return station.Join() end }
	iup.SetHandle("stationJoin", join.handle)
	station.news = iup.multiline{ rastersize = "240x120", readonly = "YES" }
	put("stationComms", iup.vbox{ station.chat, iup.hbox{ station.chatLine, sendButton, gap = "4" }, gap = "4" },
		iup.vbox{ station.channels, join, station.voiceStatus, gap = "4" }, station.news)
	voice()
	news()
end

function station.ChatArrived(buf)
	local scope = buf:GetUInt8(CHATSCOPE)
	local text = buf:GetString(ASCII) or ""
	if station.chat then addLine(station.chat, "chatCount", text) end
	say("chat heard: %s", text)
end

-- ---- Options ---------------------------------------------------------------------------

local COMMANDS = { { "+Shoot2", "Fire" }, { "+Accelerate", "Faster" }, { "+Decelerate", "Slower" },
	{ "+Brakes", "Brakes" }, { "RadarNext", "Next target" }, { "ViewToggle", "View" } }

local function fillBinds()
	for i, c in ipairs(COMMANDS) do
		local binds = zrinterface.GetBindsForCommand(c[1]) or {}
		iup.SetAttribute(station.binds.handle, tostring(i), c[2] .. ": " .. table.concat(binds, ", "))
	end
end

-- The key dialog: the next key pressed is bound to the selected command.
function station.Rebind()
	local index = tonumber(station.binds.VALUE or "")
	local command = index and COMMANDS[index]
	if not command then return iup.DEFAULT end
	local prompt = iup.label{ title = "Press a key for " .. command[2] }
	say("press a key for %s", command[2])
	local keys
	keys = iup.dialog{ iup.vbox{ prompt, margin = "20x20" }, title = "Key",
		k_any = function(self, code)
			-- Escape leaves the binding as it was; a letter or a digit is bound.
			if code == 27 then keys:hide() return iup.CLOSE end
			local name = code > 32 and code < 127 and string.char(code):lower() or nil
			local input = name and zrinterface.GetInputCodeByName(name)
			if input then
				zrinterface.UnbindCommand(command[1])
				zrinterface.BindCommand(input, command[1])
				zrinterface.ZRSaveCfg()
				say("bound %s to %s", name, command[1])
				fillBinds()
			end
			keys:hide()
			return iup.CLOSE
		end }
	keys:popup(iup.CENTER, iup.CENTER)
	return iup.DEFAULT
end

local function fillVideo()
	station.video = zrinterface.GetVideoOptions() or {}
	iup.SetAttribute(station.videoList.handle, "1", nil)
	for i, row in ipairs(station.video) do
		iup.SetAttribute(station.videoList.handle, tostring(i), row.name .. ": " .. tostring(row[row.value] or row.value))
	end
end

-- The selected option's next choice, applied with the renderer's own options call.
function station.NextChoice()
	local index = tonumber(station.videoList.VALUE or "")
	local row = index and station.video[index]
	if not row or #row == 0 then return iup.DEFAULT end
	local values = {}
	for i, r in ipairs(station.video) do values[i] = r.value end
	values[index] = row.value % #row + 1
	zrinterface.SetVideoOptions(values, true)
	fillVideo()
	say("option %s: %s", row.name, tostring(station.video[index] and station.video[index][values[index]]))
	return iup.DEFAULT
end

function station.NextRenderer()
	-- The renderers' names, then the current one's place among them.
	local drivers = { zrinterface.GetVideoDrivers() }
	table.remove(drivers)
	local current = zrinterface.GetCurrentVideoDriverName()
	for i, name in ipairs(drivers) do
		if name == current then
			local next = drivers[i % #drivers + 1]
			-- The renderer changes after this frame.
			zrinterface.SetVideoDriver(next)
			say("renderer %s asked", next)
			station.renderer.TITLE = "Renderer: " .. next
			fillVideo()
			return iup.DEFAULT
		end
	end
	return iup.DEFAULT
end

local function options()
	station.videoList = iup.list{ rastersize = "260x150" }
	local change = iup.button{ title = "Change", size = "60", action = function() return station.NextChoice() end }
	station.renderer = iup.label{ title = "Renderer: " .. tostring(zrinterface.GetCurrentVideoDriverName()), size = "260" }
	local switch = iup.button{ title = "Switch", size = "60", action = function() return station.NextRenderer() end }
	station.binds = iup.list{ rastersize = "220x150" }
	local rebind = iup.button{ title = "Rebind", size = "60", action = function() return station.Rebind() end }
	iup.SetHandle("stationRebind", rebind.handle)
	-- The dock chime's volume: loud or soft, played at the choice.
	station.chime = station.chime or SoundEffect("dockchime")
	local function chime(volume)
		return function(self, state)
			if state == 1 then
				station.chime:SetVolume(volume)
				station.chime:Play()
				say("chime volume %.2f", volume)
			end
			return iup.DEFAULT
		end
	end
	local volume = iup.vbox{ iup.label{ title = "Dock chime" }, iup.radio{ iup.hbox{
		iup.toggle{ title = "Loud", action = chime(1) }, iup.toggle{ title = "Soft", action = chime(0.25) }, gap = "8" } } }
	local stick = iup.label{ title = "No joystick present" }
	if joystick and joystick.ScanForJoysticks and (joystick.ScanForJoysticks() or 0) > 0 then
		stick = iup.joystick{ rastersize = "220x50" }
	end
	put("stationOptions", iup.vbox{ station.videoList, iup.hbox{ change, switch, gap = "4" }, station.renderer, gap = "4" },
		iup.vbox{ station.binds, rebind, volume, stick, gap = "4" })
	fillVideo()
	fillBinds()
end

-- ---- The menu --------------------------------------------------------------------------

local function menuBar()
	local function item(title, f) return iup.item{ title = title, action = function() f() return iup.DEFAULT end } end
	local function page(n) return function() station.Page(n) end end
	station.menu = iup.menu{
		iup.submenu{ iup.menu{ item("Destination...", function() station.PickDestination() end),
			item("Launch", function() station.Launch() end), iup.separator{},
			item("Quit", function() game.Quit() end) }, title = "Station" },
		iup.submenu{ iup.menu{ item("Name the ship...", function() station.NameShip() end),
			item("Choose the ship...", function() if ships then ships.Choose() end end), iup.separator{},
			item("Hangar", page(1)), item("Market", page(2)) }, title = "Ship" },
		iup.submenu{ iup.menu{ item("Options", page(5)) }, title = "Options" },
		iup.submenu{ iup.menu{ item("About", function()
			iup.Message("Tarn Station", "Drag add-ons onto the ship to fit them.")
		end) }, title = "Help" },
	}
	iup.SetHandle("stationMenuBar", station.menu.handle)
end

-- The pages of the tab box, in their order (the layout's names).
local PAGES = { "stationHangar", "stationMarket", "stationMapPage", "stationCommsPage", "stationOptionsPage" }

local PAGE_UP, PAGE_DOWN = 3851, 3852

-- Shows the n-th page (from 1).
function station.Page(n)
	if not (station.tabs and PAGES[n]) then return end
	iup.SetAttribute(station.tabs, "VALUE", PAGES[n])
	say("page %s", PAGES[n])
end

-- The next (1) or the previous (-1) page.
function station.Turn(step)
	local now = iup.GetAttribute(station.tabs, "VALUE")
	for i, name in ipairs(PAGES) do
		if name == now then
			station.Page((i - 1 + step + #PAGES) % #PAGES + 1)
			return
		end
	end
end

function station.Open(name)
	if station.dialog then return end
	local error = iup.Load("ui/station.led")
	if error then
		say("layout: %s", error)
		return false
	end
	menuBar()
	station.dialog = box("stationMenu")
	station.tabs = box("stationTabs")
	hangar()
	market()
	map()
	comms()
	options()
	local launch = iup.button{ title = "Launch", size = "80", action = function() station.Launch() return iup.DEFAULT end }
	iup.SetHandle("stationLaunch", launch.handle)
	-- The pages at the keyboard: Page Up and Page Down (the buttons' keys, for the whole menu
	-- but a list, which scrolls with them), or the buttons reached with Tab.
	local previous = iup.button{ title = "< Page", size = "60", hotkey = tostring(PAGE_UP),
		action = function() station.Turn(-1) return iup.DEFAULT end }
	local following = iup.button{ title = "Page >", size = "60", hotkey = tostring(PAGE_DOWN),
		action = function() station.Turn(1) return iup.DEFAULT end }
	put("stationBottom", previous, following, launch)
	iup.SetAttribute(box("stationTitle"), "TITLE", "Docked at " .. name)
	-- The keyboard goes to the menu's controls while it is open (the launch gives it back to the game).
	Game.SetInputMode(false)
	iup.ShowXY(station.dialog, iup.CENTER, iup.CENTER)
	station.view.VALUE = "hxm/kestrel.dfs:kestrel"
	iup.SetFocus(launch.handle)
	say("menu open")
	return true
end

function station.Close()
	if not station.dialog then return end
	if station.transferTimer then station.transferTimer.RUN = "NO" end
	iup.Hide(station.dialog)
	iup.Destroy(station.dialog)
	if station.menu then station.menu:destroy() end
	station.dialog, station.menu, station.view, station.tree, station.chat, station.channels = nil, nil, nil, nil, nil, nil
	station.voiceStatus, station.badge = nil, nil
end

function station.Launch()
	station.Close()
	game.Launch()
end

-- Escape leaves the menu (a launch) while it is open.
function station.Escape()
	if station.dialog then
		station.Launch()
		return true
	end
	return false
end

-- Another ship docked in place of the last (data/kr/ships.lua): the hangar's tree shows its ports.
function station.ShipChanged() fillTree() end

function station.FitAnswer(buf)
	local ok = buf:GetBool()
	local ports = buf:GetUInt8(NONE)
	say("fit %s, %d ports filled", ok and "confirmed" or "refused", ports)
end
