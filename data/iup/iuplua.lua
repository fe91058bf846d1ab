-- The toolkit's script side, run by the binding with `iup` as the global table (so every
-- global defined here is a field of iup; other names are read from the real globals).
--
-- Elements are wrapped in objects: a table { handle = <iup handle> } whose metatable is the
-- element's class. A class is made with iup.Class(def):
--   def.prefix     the trampoline prefix ("button", "text" ...)
--   def.callbacks  the callback names the kind supports ("action", "k_any" ...)
--   def.create     function(args) -> handle, the C constructor call
-- and the result is the constructor iup.<kind>{...}: string keys of the argument table are
-- attributes (the key upper-cased) or, for callback names, Lua handlers; number keys are
-- children appended in order (def.single: the constructor takes its one child itself). On an object, upper-case keys read and write attributes,
-- callback names set handlers (and connect the attribute to its trampoline "<prefix>_<name>"),
-- other keys are plain fields. The handle's own metamethods forward to the object, so a
-- handle can be used where an object is.

local rawget, rawset, type, pairs, ipairs, setmetatable, tostring = rawget, rawset, type, pairs, ipairs, setmetatable, tostring

local function attrname(key)
	if type(key) == "string" and key:find("^[%a_][%w_]*$") then
		return key:upper()
	end
end

local function isattr(key)
	return type(key) == "string" and key:find("^[%u_][%u%d_]*$") ~= nil
end

-- The dispatcher every trampoline calls: name, the element's object, then the callback's own
-- arguments. A callback without a handler answers nil (the toolkit's default).
function callbackhandler(name, obj, ...)
	if type(obj) ~= "table" then
		return nil
	end
	local f = obj[name]
	if type(f) == "function" then
		return f(obj, ...)
	end
	return nil
end

-- The message handler of callback calls and the reporter of failed chunks: the message
-- verbatim with a trace; answers nil.
function _ERRORMESSAGE(msg)
	print("iup: " .. tostring(msg))
	print(debug.traceback())
	return nil
end

-- The element object of a handle (nil when none).
function object(h)
	if iupluaClass(h) == "iup handle" then
		return iupGetTable(h)
	end
	return h
end

-- The handle of an object or of a handle.
function handleof(v)
	if type(v) == "table" then
		return rawget(v, "handle")
	end
	return v
end

-- The handles of the array part of a constructor's arguments (objects or handles), in order.
function handlesof(args)
	local list = {}
	for i, child in ipairs(args) do list[i] = handleof(child) end
	return list
end

WIDGET = {}

local classes = {}

function Class(def)
	local cls = def
	cls.__callbacks = {}
	for _, name in ipairs(def.callbacks or {}) do
		cls.__callbacks[name] = def.prefix .. "_" .. name
	end
	cls.__index = function(obj, key)
		if cls.__callbacks[key] then
			local handlers = rawget(obj, "_handlers")
			if handlers and handlers[key] ~= nil then return handlers[key] end
		end
		local v = rawget(cls, key)
		if v ~= nil then return v end
		v = WIDGET[key]
		if v ~= nil then return v end
		if isattr(key) then
			local h = rawget(obj, "handle")
			if IsValid(h) then return GetAttribute(h, key) end
		end
		return nil
	end
	cls.__newindex = function(obj, key, value)
		local tramp = cls.__callbacks[key]
		local h = rawget(obj, "handle")
		if tramp then
			-- Handlers live apart, so that every assignment (nil too) comes here.
			local handlers = rawget(obj, "_handlers")
			if not handlers then
				handlers = {}
				rawset(obj, "_handlers", handlers)
			end
			handlers[key] = value
			if IsValid(h) then
				SetAttribute(h, key:upper(), value and tramp or nil)
			end
		elseif isattr(key) then
			if IsValid(h) then SetAttribute(h, key, value) end
		else
			rawset(obj, key, value)
		end
	end
	cls.__tostring = function(obj)
		return "iup " .. tostring(def.prefix) .. " object"
	end
	classes[def.prefix] = cls
	return function(args)
		args = args or {}
		local h = def.create(args)
		if not h then return nil end
		local obj = setmetatable({ handle = h }, cls)
		iupSetTable(h, obj)
		if not def.single then
			for _, child in ipairs(args) do
				Append(h, handleof(child))
			end
		end
		for key, value in pairs(args) do
			if type(key) == "string" and not (def.consumed and def.consumed[key]) then
				if cls.__callbacks[key] then
					obj[key] = value
				elseif type(value) == "function" or type(value) == "table" then
					rawset(obj, key, value)
				else
					local name = attrname(key)
					if name then SetAttribute(h, name, value) end
				end
			end
		end
		return obj
	end
end

-- Methods every object has.
function WIDGET:append(child) return Append(self.handle, handleof(child)) end
function WIDGET:destroy() return Destroy(self.handle) end
function WIDGET:detach() return Detach(self.handle) end
function WIDGET:map() return Map(self.handle) end
function WIDGET:refresh() return Refresh(self.handle) end
function WIDGET:setfocus() return SetFocus(self.handle) end
function WIDGET:show() if Show then return Show(self.handle) end end
function WIDGET:showxy(x, y) if ShowXY then return ShowXY(self.handle, x, y) end end
function WIDGET:hide() if Hide then return Hide(self.handle) end end
function WIDGET:popup(x, y) if Popup then return Popup(self.handle, x, y) end end
function WIDGET:valid() return IsValid(self.handle) end

-- The handle class: reads, writes and comparisons forward to the element object.
iupluaSetMethod("iup handle", "__index", function(h, key)
	local obj = IsValid(h) and iupGetTable(h)
	if type(obj) == "table" then return obj[key] end
	return nil
end)
iupluaSetMethod("iup handle", "__newindex", function(h, key, value)
	local obj = iupGetTable(h)
	if type(obj) == "table" then obj[key] = value end
end)
iupluaSetMethod("iup handle", "__eq", function(a, b) return iupluaCompareIhandle(a, b) end)
iupluaSetMethod("iup handle", "__tostring", function(h)
	if IsValid(h) then return "iup handle: " .. tostring(GetType(h)) end
	return "iup handle: destroyed"
end)
