# The UI toolkit's script side: lua/iup/iuplua.lua, constants.lua and the control files, our
# own (data/iup/), which the Lua binding runs when the interface opens.
mkdir -p "$src/lua/iup"
cp "$root"/data/iup/*.lua "$src/lua/iup/"

# The sample start-up script's login dialog (kr/kr.lua is written before the parts run).
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/login.lua" >> "$src/kr/kr.lua"
if ! grep -q '^server=' "$src/config.ini"; then
  sed -i 's/^\[Sample\]$/[Sample]\nserver=127.0.0.1/' "$src/config.ini"
fi
