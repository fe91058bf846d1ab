# The interface's bitmap fonts and the mouse cursor images.
#   fonts/<name>.txt and fonts/<name>_<page>.png: glyph sets of 12, 16 and 24 pixels, one
#   page per set, rendered from the system's DejaVu Sans Condensed Bold (a simple drawn
#   glyph set when that font is not installed). "default" is the font of last resort;
#   "DejaVuSansCondensed-Bold" is the same set under the name the VR interface asks for.
#   images/int_mouse_pointer*.png: the cursor images, normal and _hidpi.
#   images/int_mouse_drag_*.png: the drag-and-drop cursors (images 1 to 4 of the cursor set):
#   "no" a centred no-drop sign, "2", "4" and "8" the arrow with a badge for those effects.
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/fonts" "$src/images"
/usr/bin/python3 - "$src" <<'PY'
import os
import sys

from PIL import Image, ImageDraw, ImageFont

src = sys.argv[1]
TTF = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"
SIZES = (12, 16, 24)
PAGE = 256


def simple_glyph(draw, code, x, y, size):
    # A drawn stand-in: a box with one dot per set bit of the code.
    w = size // 2 - 1
    draw.rectangle([x, y + 2, x + w - 1, y + size - 3], outline=(255, 255, 255, 255))
    for bit in range(7):
        if code & (1 << bit):
            draw.point((x + 1 + bit % max(1, w - 2), y + 3 + bit), fill=(255, 255, 255, 255))


def make_font(name):
    have_ttf = os.path.exists(TTF)
    lines = ["# Sample bitmap font: one set per size, glyph lines page x y tracking advance width"]
    for page, size in enumerate(SIZES):
        img = Image.new("RGBA", (PAGE, PAGE), (0, 0, 0, 0))
        draw = ImageDraw.Draw(img)
        font = ImageFont.truetype(TTF, size - 2) if have_ttf else None
        lines.append("0 0 %d" % size)
        cx, cy = 1, 1
        for code in range(32, 128):
            if font is not None and code != 127:
                left, _, right, _ = font.getbbox(chr(code))
                tracking = int(round(font.getlength(chr(code))))
                width = max(0, right - left)
                advance = left
            else:
                tracking, advance, width = size // 2 + 1, 1, size // 2 - 1
            if cx + width + 1 >= PAGE:
                cx, cy = 1, cy + size + 1
            # The quad's left edge on the page is x + advance.
            x = cx - advance
            if font is not None and code != 127:
                draw.text((x, cy), chr(code), font=font, fill=(255, 255, 255, 255))
            else:
                simple_glyph(draw, code, cx, cy, size)
            lines.append("%d %d %d %d %d %d" % (page, x, cy, tracking, advance, width))
            cx += width + 2
        img.save(os.path.join(src, "fonts", "%s_%d.png" % (name, page)))
    with open(os.path.join(src, "fonts", name + ".txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def arrow(size, copy=False):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    k = size / 32.0
    pts = [(0, 0), (0, 24 * k), (6 * k, 18 * k), (11 * k, 28 * k), (15 * k, 26 * k), (10 * k, 17 * k), (18 * k, 17 * k)]
    d.polygon(pts, fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    if copy:
        c = (24 * k, 24 * k)
        r = 6 * k
        d.rectangle([c[0] - r, c[1] - 1.5 * k, c[0] + r, c[1] + 1.5 * k], fill=(80, 220, 80, 255))
        d.rectangle([c[0] - 1.5 * k, c[1] - r, c[0] + 1.5 * k, c[1] + r], fill=(80, 220, 80, 255))
    return img


def crosshair(size):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    m = size // 2
    d.ellipse([4, 4, size - 5, size - 5], outline=(255, 255, 255, 255), width=2)
    d.line([(m, 0), (m, size - 1)], fill=(255, 255, 255, 255))
    d.line([(0, m), (size - 1, m)], fill=(255, 255, 255, 255))
    return img


def no_drop(size):
    # A red ring with a slash, centred (its hot spot is the middle).
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    k = size / 32.0
    w = max(2, int(round(3 * k)))
    d.ellipse([2 * k, 2 * k, size - 1 - 2 * k, size - 1 - 2 * k], outline=(0, 0, 0, 255), width=w + 2)
    d.ellipse([3 * k, 3 * k, size - 1 - 3 * k, size - 1 - 3 * k], outline=(230, 40, 40, 255), width=w)
    d.line([(8 * k, 8 * k), (size - 1 - 8 * k, size - 1 - 8 * k)], fill=(230, 40, 40, 255), width=w)
    return img


def drag_badge(size, effect):
    # The arrow with a badge in the lower right: 2 a plus, 4 a box, 8 two linked rings.
    img = arrow(size)
    d = ImageDraw.Draw(img)
    k = size / 32.0
    cx, cy, r = 24 * k, 24 * k, 6 * k
    d.rectangle([cx - r - k, cy - r - k, cx + r + k, cy + r + k], fill=(20, 20, 20, 255))
    if effect == 2:
        d.rectangle([cx - r, cy - 1.5 * k, cx + r, cy + 1.5 * k], fill=(80, 220, 80, 255))
        d.rectangle([cx - 1.5 * k, cy - r, cx + 1.5 * k, cy + r], fill=(80, 220, 80, 255))
    elif effect == 4:
        d.rectangle([cx - r + k, cy - r + k, cx + r - k, cy + r - k], outline=(240, 200, 60, 255), width=max(1, int(2 * k)))
    else:
        q = r * 0.55
        d.ellipse([cx - r, cy - q, cx, cy + q], outline=(90, 160, 255, 255), width=max(1, int(1.5 * k)))
        d.ellipse([cx, cy - q, cx + r, cy + q], outline=(90, 160, 255, 255), width=max(1, int(1.5 * k)))
    return img


for name in ("default", "DejaVuSansCondensed-Bold"):
    make_font(name)
images = os.path.join(src, "images")
arrow(32).save(os.path.join(images, "int_mouse_pointer.png"))
arrow(64).save(os.path.join(images, "int_mouse_pointer_hidpi.png"))
arrow(32, True).save(os.path.join(images, "int_mouse_pointer_copy.png"))
arrow(64, True).save(os.path.join(images, "int_mouse_pointer_copy_hidpi.png"))
crosshair(33).save(os.path.join(images, "int_mouse_pointer_no_hires.png"))
no_drop(32).save(os.path.join(images, "int_mouse_drag_no.png"))
no_drop(64).save(os.path.join(images, "int_mouse_drag_no_hidpi.png"))
for effect in (2, 4, 8):
    drag_badge(32, effect).save(os.path.join(images, "int_mouse_drag_%d.png" % effect))
    drag_badge(64, effect).save(os.path.join(images, "int_mouse_drag_%d_hidpi.png" % effect))
PY
