# The radar and HUD images: the radar control's blip textures (target blip, station, flag,
# wormhole; the plain blip comes with the navigation maps), the aim-direction icon, the
# destination arrow and the nav-point icons, drawn here with PIL; and the effect materials
# the HUD takes from the effect database: the "navicons" list with its three icon
# materials and the three destination-arrow materials, appended to dat/effects.dat.
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/images/station" "$src/dat"
/usr/bin/python3 - "$src" <<'PY'
import os
import sys

from PIL import Image, ImageDraw

src = sys.argv[1]
img = os.path.join(src, "images")


def save(image, *path):
    image.save(os.path.join(img, *path))


# The target blip: a ring with a dot; the station: a square; the flag: a pennant on a pole;
# the wormhole: a spiral of rings. All white, so that the control's colours tint them.
target = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
d = ImageDraw.Draw(target)
d.ellipse([2, 2, 29, 29], outline=(255, 255, 255, 255), width=4)
d.ellipse([12, 12, 19, 19], fill=(255, 255, 255, 255))
save(target, "hud_radar_targetblip.png")
station = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
ImageDraw.Draw(station).rectangle([6, 6, 25, 25], outline=(255, 255, 255, 255), width=4)
save(station, "hud_radar_station.png")
flag = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
d = ImageDraw.Draw(flag)
d.line([8, 4, 8, 29], fill=(255, 255, 255, 255), width=3)
d.polygon([(9, 4), (27, 10), (9, 16)], fill=(255, 255, 255, 255))
save(flag, "hud_radar_flag.png")
worm = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
d = ImageDraw.Draw(worm)
for r, a in ((30, 110), (22, 170), (14, 230), (6, 255)):
    d.ellipse([32 - r, 32 - r, 32 + r, 32 + r], outline=(255, 255, 255, a), width=3)
save(worm, "hud_radar_wormhole.png")

# The aim-direction icon: a cross with a gap in the middle.
aim = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
d = ImageDraw.Draw(aim)
for box in ([30, 4, 33, 24], [30, 39, 33, 59], [4, 30, 24, 33], [39, 30, 59, 33]):
    d.rectangle(box, fill=(255, 255, 255, 255))
save(aim, "station", "hud_aimdir.png")
# The destination arrow: a chevron pointing right (the left arrows are drawn mirrored).
arrow = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
ImageDraw.Draw(arrow).polygon([(6, 4), (26, 16), (6, 28), (12, 16)], fill=(255, 255, 255, 255))
save(arrow, "station", "hud_nav_target.png")
# The nav-point icons: a diamond, a ring and a square frame.
for name, shape in (("hud_navpoint", "diamond"), ("hud_navpoint_wormhole", "ring"), ("hud_navpoint_station", "square")):
    icon = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    d = ImageDraw.Draw(icon)
    if shape == "diamond":
        d.polygon([(32, 4), (60, 32), (32, 60), (4, 32)], outline=(255, 255, 255, 255), width=5)
    elif shape == "ring":
        d.ellipse([6, 6, 57, 57], outline=(255, 255, 255, 255), width=5)
    else:
        d.rectangle([8, 8, 55, 55], outline=(255, 255, 255, 255), width=5)
    save(icon, name + ".png")
PY
# Their recipes: an 8888 recipe takes the colour image and the alpha source (the average of its
# colour); the white shapes on black serve as both.
for name in hud_radar_targetblip hud_radar_station hud_radar_flag; do
  printf 'GTX!\nGIMAGE_8888\nimages/%s.png\nimages/%s.png\n' "$name" "$name" > "$src/images/$name.gtx"
done

cat >> "$src/dat/effects.dat" <<'FX'

# The HUD: the nav-point icons (the first three rows are the ones the HUD uses) and the
# destination arrows, brightest next to the marker.
InfoList "navicons" {
	- "HUD_NavIcon_Point" ;
	- "HUD_NavIcon_Wormhole" ;
	- "HUD_NavIcon_Station" ;
}
FXMat "HUD_NavIcon_Point" {
	Texture = "images/hud_navpoint.png" ;
	Blend = "oneone" ;
	ZWriteEnable = "false" ;
	RGBInitial = "0.4 1 0.5" ;
	AlphaInitial = "1" ;
}
FXMat "HUD_NavIcon_Wormhole" {
	Texture = "images/hud_navpoint_wormhole.png" ;
	Blend = "oneone" ;
	ZWriteEnable = "false" ;
	RGBInitial = "0.6 0.7 1" ;
	AlphaInitial = "1" ;
}
FXMat "HUD_NavIcon_Station" {
	Texture = "images/hud_navpoint_station.png" ;
	Blend = "oneone" ;
	ZWriteEnable = "false" ;
	RGBInitial = "1 1 1" ;
	AlphaInitial = "1" ;
}
FXMat "HUD_Desination_Arrow_3" {
	Texture = "images/station/hud_nav_target.png" ;
	Blend = "oneone" ;
	RGBInitial = "0.4 1 0.5" ;
	AlphaInitial = "1" ;
}
FXMat "HUD_Desination_Arrow_2" {
	Texture = "images/station/hud_nav_target.png" ;
	Blend = "oneone" ;
	RGBInitial = "0.3 0.75 0.4" ;
	AlphaInitial = "0.7" ;
}
FXMat "HUD_Desination_Arrow_1" {
	Texture = "images/station/hud_nav_target.png" ;
	Blend = "oneone" ;
	RGBInitial = "0.2 0.5 0.3" ;
	AlphaInitial = "0.4" ;
}
FX
