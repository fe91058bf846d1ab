# The UI toolkit's script side: lua/iup/iuplua.lua, constants.lua and the control files, our
# own (data/iup/), which the Lua binding runs when the interface opens.
mkdir -p "$src/lua/iup"
cp "$root"/data/iup/*.lua "$src/lua/iup/"
