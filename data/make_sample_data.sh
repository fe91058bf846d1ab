#!/usr/bin/env bash
# Makes the sample content and packs it into media.tlb.
#   data/make_sample_data.sh [BUILDDIR]     (default: build, the program folder of the build)
# Everything is written below BUILDDIR: the sample files are staged in BUILDDIR/.sample-src
# (removed at the end), tlbtool (TLBTOOL, default BUILDDIR/tools/tlbtool/tlbtool) packs them
# with several methods and one enciphered entry into BUILDDIR/media.tlb, and the same files
# are put into BUILDDIR as plain files, so that the program folder runs with or without the
# archive. config.ini is only a plain file: the program writes it, and an archived copy would
# hide what it wrote. The source tree is only read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-build}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
mkdir -p "$out"
out=$(cd "$out" && pwd)
# A tool of the build folder, or the one its variable names; a missing one ends the script.
tool() {
  local path=$2
  case "$path" in /*) ;; *) path="$PWD/$path" ;; esac
  if [ ! -x "$path" ]; then
    echo "make_sample_data: no $1 at $path (build first, or set $3)" >&2
    exit 1
  fi
  printf '%s\n' "$path"
}
tlbtool=$(tool tlbtool "${TLBTOOL:-$out/tools/tlbtool/tlbtool}" TLBTOOL)

src="$out/.sample-src"
rm -rf "$src"
trap 'rm -rf "$src"' EXIT
mkdir -p "$src/lua/dat" "$src/lua/datagen" "$src/dat" "$src/cfg" "$src/kr"

cat > "$src/lua/dat/shippalette.lua" <<'LUA'
-- Sample ship palette: the hull colours by colour index, red, green and blue in 0..1
-- (sRGB). Index 0 is the neutral grey.
ShipPalette = {
	gvector(0.60, 0.62, 0.65),
	gvector(0.85, 0.70, 0.20),
	gvector(0.20, 0.45, 0.90),
	gvector(0.80, 0.15, 0.10),
	gvector(0.25, 0.75, 0.35),
	gvector(0.70, 0.30, 0.80),
}
LUA

cat > "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'
-- Sample object definitions: a few types of each family the start-up path needs.
-- OManager.DefineEntity(kind, name, class name, generic type, parameters)
local function object(name, class, generic, params)
	OManager.DefineEntity("object", name, class, generic, params or {})
end

object("ship_shuttle", "StdShipClass", "Ship", { Radius = "12", Mass = "800", MeshName = "shuttle",
	DefaultRemoteEngine = "engine_basic" })
object("ship_courier", "StdShipClass", "Ship", { Radius = "15", Mass = "1400", MeshName = "courier",
	DefaultRemoteEngine = "engine_basic" })
object("ship_frigate", "StdShipClass", "Ship", { Radius = "60", Mass = "9000", MeshName = "frigate",
	DefaultRemoteEngine = "engine_basic" })
for i = 1, 8 do
	object(string.format("ship_frigate_damage_%02d", i), "StdObjectClass", "Generic",
		{ Radius = "8", MeshName = string.format("frigate_debris_%02d", i) })
end
object("rock_small", "StdObjectClass", "Generic", { Radius = "20", MeshName = "rock_small" })
object("rock_large", "StdObjectClass", "Fixed", { Radius = "150", MeshName = "rock_large" })
object("station_outpost", "StationObjectClass", "Fixed", { Radius = "400", MeshName = "outpost" })
object("navpoint", "NavPointClass", "Generic", { Radius = "1" })
object("fence_beam", "BeamFenceClass", "Generic", { BeamTexture = "textures/spark01.png" })
object("powerup_ore", "PowerUpClass", "Generic", { Radius = "4", ItemType = "ore", Timeout = "300", MeshName = "rock",
	MeshFile = "hxm/rock.dfs" })
object("missile_dart", "StdMissileClass", "Weapon", { Radius = "2", Mass = "20", UseOBBLine = "true",
	TimeOut = "8", Explosion = "explosion_small" })
object("mine_basic", "StdMineClass", "Weapon", { Radius = "3" })
object("explosion_small", "StdExplosionClass", "Generic", { Radius = "10", areaeffectradius = "10",
	Damage = "60", Force = "300", ExplosionVisualType = "SampleExplosion" })
object("blaster_bolt", "StdObjectClass", "Weapon", { Radius = "1", Mass = "1" })

-- The engine holds the turn rate it is asked for (2 per unit of input): its spin damper
-- (SpinConst / MaxTurnSpeed) is stiffer than the ships' inertia allows in one step, so the
-- stiffness is that limit and a spin the engine was not asked for (a bump's) is gone within a
-- step. A damper of 2 would take a minute to stop a bumped ship of mass 1 from spinning.
OManager.AddAddonDef("engine_basic", { Type = "3", Class = "Engine", ThrustConst = "60", MaxSpeed = "80",
	TurboThrustConst = "120", TurboMaxSpeed = "140", SpinConst = "8000", MaxTurnSpeed = "2", EnergyUsage = "2",
	TurboEnergyUsage = "10", GridUsage = "2", ExhaustType = "SampleExhaust", Sound = "engine" })
OManager.AddAddonDef("laser_basic", { Type = "0", Class = "Weapon", Damage = "12", Velocity = "150",
	AutoAimThreshhold = "0.96",
	MaxAmmo = "50", GridUsage = "3", Icon = "laser_basic.png" })
OManager.AddAddonDef("turret_blaster", { Type = "0", Class = "Weapon", ObjectType = "blaster_bolt", Delay = "0.5",
	Velocity = "400", AutoAimThreshhold = "0.98", GridUsage = "3" })
OManager.AddAddonDef("cell_basic", { Type = "2", GridPower = "10", PowerMaximum = "100", PowerIncrease = "5" })

-- Sample item definitions: OManager.DefineEntity("item", name, kind word, generic type, parameters)
local function item(name, kind, generic, params)
	OManager.DefineEntity("item", name, kind, generic, params or {})
end

item("ship_shuttle_item", "ship", "0", { Name = "Shuttle", MeshName = "shuttle", Volume = "0" })
item("laser_basic_item", "addon", "0", { Name = "Basic laser", AddOn = "laser_basic", DefLoc = "Gun Port",
	DefaultAmmoQuantity = "50", AmmoName = "Laser cells", Volume = "2", Mass = "1.5" })
-- The turret gun a seated player fires (demo playback seats the player in one).
item("Blaster01", "addon", "0", { Name = "Blaster turret", AddOn = "turret_blaster", DefLoc = "Turret Port" })
item("engine_basic_item", "addon", "0", { Name = "Basic engine", AddOn = "engine_basic", DefLoc = "Engine" })
item("cargo_hold", "storage", "0", { Name = "Cargo hold", Cargo = "100", PurchaseAmount = "50" })
item("ore", "flag", "1", { Name = "Ore", Desc = "Raw ore", Volume = "3", Mass = "4" })
item("courier_package", "mission", "0", { Name = "Sealed package", LongDesc = "Deliver it unopened." })
LUA

cat > "$src/kr/kr.lua" <<'LUA'
-- The sample start-up script: a log that reaches standard output (errors.log), the script
-- events of the engine, and a frame counter that quits when config.ini says so
-- ([Sample] quitafterframes=N, 0 = never).

function GameLog(text)
	io.write(text)
	io.flush()
end

function logerror(message)
	io.write("lua error: ", tostring(message), "\n")
	io.flush()
end

-- A value of config.ini (the program's folder is the working directory), or nil.
local function setting(section, key)
	local f = io.open("config.ini", "r")
	if not f then return nil end
	local current
	for line in f:lines() do
		line = line:gsub("\r$", "")
		local s = line:match("^%s*%[(.-)%]")
		if s then
			current = s
		elseif current == section then
			local k, v = line:match("^%s*([^=]-)%s*=%s*(.-)%s*$")
			if k == key then
				f:close()
				return v
			end
		end
	end
	f:close()
	return nil
end

quitAfterFrames = tonumber(setting("Sample", "quitafterframes") or "0") or 0
frames = 0
objects = 0

function ProcessEvent(name, arg)
	if name == "START" then
		print("sample: START")
	elseif name == "STARTDEMOMODE" or name == "STARTDEMOMODELOOP" or name == "STARTDEMOMODETUTORIAL" then
		print("sample: " .. name)
	end
end

function OnIdle(dt)
	frames = frames + 1
	if quitAfterFrames > 0 and frames >= quitAfterFrames then
		print(string.format("sample: quitting after %d frames", frames))
		Game.Quit()
	end
end

function ObjectAdd(node, id, type)
	objects = objects + 1
	print(string.format("sample: ObjectAdd %d:%d type %d", node, id, type))
end

function ObjectUpdate(node, id)
end

function ObjectRemove(node, id)
	objects = objects - 1
	print(string.format("sample: ObjectRemove %d:%d", node, id))
end

function OnTerminate()
	print(string.format("sample: %d frames", frames))
end
LUA

cat > "$src/dat/whxm.cfg.master" <<'CFG'
# Default key bindings and settings of a first start (the user's whxm.cfg replaces them). The
# mouse's axes stay unbound: the keys fly the ship (bound to +LookX and +LookY without mouse
# look, a pointer's move would turn it).
bind w +Accelerate
bind s +Decelerate
bind a +StrafeLeft
bind d +StrafeRight
bind q +RotateCCW
bind e +RotateCW
bind Tab +Turbo
bind Space +Shoot2
bind f +Shoot1
bind g +Shoot3
bind x +Brakes
bind UpArrow +TurnUp
bind DownArrow +TurnDown
bind LeftArrow +TurnLeft
bind RightArrow +TurnRight
bind LMBUTTON +Shoot2
bind RMBUTTON +Shoot1
bind v ViewToggle
bind c CameraToggle
bind Escape Quit
CFG

cat > "$src/oem.ini" <<'INI'
[oem]
oemid=0
INI

cat > "$src/config.ini" <<'INI'
[Kestrune]
firsttime=0
AudioDriver=Mac sound driver
oethreads=2
maxframerate=60
cache_resources=0
fakevrmode=0
xres=1024
yres=768
bpp=32
version=0

[Sample]
server=127.0.0.1
quitafterframes=0
INI

{
  printf '# id\tname\tmass\tthrust\tturn\n'
  i=1
  for n in shuttle courier freighter scout gunship hauler corvette frigate tug miner; do
    printf '%d\t%s\t%d\t%d\t%d.%d\n' "$i" "$n" $((i * 1200 + 800)) $((i * 350 + 150)) $((9 - i % 9)) $((i % 10))
    i=$((i + 1))
  done
} > "$src/dat/ships.dat"

cat > "$src/cfg/sample.cfg" <<'CFG'
set r_gamma 1.0
set s_volume 0.8
set m_sensitivity 3.5
set cl_showfps 0
CFG

cat > "$src/dat/motd.txt" <<'TXT'
Welcome aboard. This line is kept in an enciphered archive entry.
TXT

# Further sample content: every data/parts/*.sh, in name order, writes its files under $src
# (sourced with root, src and out set; binary content is made by the project's own tools).
for part in "$root"/data/parts/*.sh; do
  [ -e "$part" ] || continue
  # shellcheck source=/dev/null
  . "$part"
done

mkdir -p "$out"
cd "$src"
# The files of the parts go into the archive with LZ4; the named ones keep their methods.
named="lua/dat/shippalette.lua lua/datagen/makeobjtable_direct.lua kr/kr.lua dat/ships.dat
       dat/whxm.cfg.master oem.ini cfg/sample.cfg dat/motd.txt config.ini"
extra=()
while IFS= read -r f; do
  case " $(echo $named) " in *" $f "*) ;; *) extra+=("$f") ;; esac
done < <(find . -type f | sed 's|^\./||' | LC_ALL=C sort)
"$tlbtool" create "$out/media.tlb" \
  --method lzhuf lua/dat/shippalette.lua \
  --method lz4 lua/datagen/makeobjtable_direct.lua \
  --method lzss kr/kr.lua \
  --method lzss dat/ships.dat \
  --method lz4 dat/whxm.cfg.master \
  --method stored oem.ini \
  --method lz4 cfg/sample.cfg \
  ${extra[@]+--method lz4 "${extra[@]}"} \
  --method stored --encipher dat/motd.txt
echo "made $out/media.tlb"

# The same files as plain files beside it (config.ini only here).
for f in $named ${extra[@]+"${extra[@]}"}; do
  mkdir -p "$out/$(dirname "$f")"
  cp "$f" "$out/$f"
done
echo "put the sample files into $out"
