# The start-up images that dat/effects.dat's "IntroLoaderTextures" names: the loading
# backdrop, the maker, engine and presents cards, the game logo and the backdrop shown
# without a 3D scene. Cards are 1024 x 512 with a light title on a dark field; the .dds
# files are DXT1 without mipmaps (ImageMagick writes them from the drawn PNGs).
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/images"
/usr/bin/python3 - "$src/images" <<'PY'
import os
import sys

from PIL import Image, ImageDraw, ImageFont

out = sys.argv[1]
TTF = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"


def card(name, size, title, field, ink):
    img = Image.new("RGBA", size, field)
    draw = ImageDraw.Draw(img)
    w, h = size
    draw.rectangle([8, 8, w - 9, h - 9], outline=ink, width=4)
    font = ImageFont.truetype(TTF, h // 6) if os.path.exists(TTF) else ImageFont.load_default()
    box = draw.textbbox((0, 0), title, font=font)
    draw.text(((w - (box[2] - box[0])) // 2, (h - (box[3] - box[1])) // 2), title, font=font, fill=ink)
    img.save(os.path.join(out, name))


card("loading.startup.png", (1024, 1024), "LOADING", (12, 16, 28, 255), (90, 110, 150, 255))
card("tarnviklogo.startup.png", (1024, 512), "TARNVIK", (0, 0, 0, 255), (235, 200, 120, 255))
card("powered.by.orix.png", (1024, 512), "POWERED BY ORIX", (0, 0, 0, 255), (150, 210, 255, 255))
card("presents.png", (1024, 512), "PRESENTS", (0, 0, 0, 255), (230, 230, 230, 255))
card("krlogo.startup.png", (1024, 512), "KESTRUNE", (0, 0, 0, 255), (255, 170, 60, 255))
card("background.no3d.png", (1024, 1024), "", (20, 24, 40, 255), (40, 50, 80, 255))
PY
for name in powered.by.orix krlogo.startup background.no3d; do
  convert "$src/images/$name.png" -define dds:compression=dxt1 -define dds:mipmaps=0 "$src/images/$name.dds"
  rm -f "$src/images/$name.png"
done
