#!/usr/bin/python3
"""Draws every image the skins in src/skin/ name and writes them there as PNG.

Pure Python (zlib only) so that anyone can rebuild the images without extra
packages. Each image is drawn twice: name.png for ordinary screens and
name@2x.png, twice as large, for screens at a scale of 2 or more, so the
windows stay sharp there instead of showing the small image blown up. The drawing is deliberately plain: flat colours, rounded shapes and a
few hand-made pixel glyphs. Run it again after changing a design; the output is
deterministic, so unchanged images come out byte for byte the same.

Usage: /usr/bin/python3 scripts/draw-skin-images.py [OUTPUT_DIR]
"""
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------------------
# Canvas and PNG writer


class Canvas:
    """An RGBA canvas with straight (not premultiplied) alpha, values 0..1.

    Drawing is in logical pixels; the canvas holds `scale` device pixels per
    logical one, so one design gives both sizes of an image.
    """

    def __init__(self, width, height, fill=(0.0, 0.0, 0.0, 0.0)):
        s = SCALE
        self.scale = s
        self.w, self.h = width * s, height * s
        self.px = [[list(fill) for _ in range(self.w)] for _ in range(self.h)]

    def blend(self, x, y, color, coverage=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h) or coverage <= 0.0:
            return
        r, g, b, a = color
        a *= min(coverage, 1.0)
        if a <= 0.0:
            return
        dst = self.px[y][x]
        out_a = a + dst[3] * (1.0 - a)
        if out_a <= 0.0:
            return
        for i, c in enumerate((r, g, b)):
            dst[i] = (c * a + dst[i] * dst[3] * (1.0 - a)) / out_a
        dst[3] = out_a

    def paint(self, inside, color, box=None, samples=4):
        """Composites `color` where inside(x, y) holds, antialiased by supersampling.

        `color` is a tuple or a function of the pixel centre (x, y) giving one.
        """
        s = self.scale
        x0, y0, x1, y1 = (v * s for v in box) if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(x1 + 0.999)), min(self.h, int(y1 + 0.999))
        step = 1.0 / samples
        offsets = [(i + 0.5) * step for i in range(samples)]
        total = samples * samples
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for oy in offsets:
                    for ox in offsets:
                        if inside((x + ox) / s, (y + oy) / s):
                            hits += 1
                if hits:
                    c = color((x + 0.5) / s, (y + 0.5) / s) if callable(color) else color
                    self.blend(x, y, c, hits / total)

    def shade(self, color):
        """Sets every device pixel to color(x, y), x and y the logical pixel
        the device pixel lies in, moved by where in it the device pixel lies
        (whole numbers at scale 1)."""
        s = self.scale
        for y in range(self.h):
            ly = (y + 0.5) / s - 0.5
            for x in range(self.w):
                self.px[y][x] = list(color((x + 0.5) / s - 0.5, ly))

    def block(self, x, y, color):
        """Covers logical pixel (x, y) with color."""
        s = self.scale
        for dy in range(s):
            for dx in range(s):
                self.blend(x * s + dx, y * s + dy, color)

    def png(self):
        raw = bytearray()
        for row in self.px:
            raw.append(0)  # filter: none
            for r, g, b, a in row:
                raw += bytes(max(0, min(255, int(round(v * 255)))) for v in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def rgb(hex_text, alpha=1.0):
    v = int(hex_text.lstrip("#"), 16)
    return ((v >> 16 & 255) / 255.0, (v >> 8 & 255) / 255.0, (v & 255) / 255.0, alpha)


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


# ---------------------------------------------------------------------------
# Shapes (as inside-tests on real coordinates)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ring(outer, inner):
    return lambda x, y: outer(x, y) and not inner(x, y)


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    half2 = (width / 2.0) ** 2

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= half2
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def triangle(p1, p2, p3):
    def side(ax, ay, bx, by, x, y):
        return (bx - ax) * (y - ay) - (by - ay) * (x - ax)

    def inside(x, y):
        d1 = side(*p1, *p2, x, y)
        d2 = side(*p2, *p3, x, y)
        d3 = side(*p3, *p1, x, y)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return inside


def framed_box(c, x0, y0, x1, y1, r, fill, border, width=1.0):
    """A rounded box with a border line drawn inside its edge."""
    c.paint(rounded_rect(x0, y0, x1, y1, r), border, (x0, y0, x1, y1))
    c.paint(rounded_rect(x0 + width, y0 + width, x1 - width, y1 - width, max(r - width, 0)),
            fill, (x0, y0, x1, y1))


def cross(c, cx, cy, arm, width, color):
    c.paint(segment(cx - arm, cy - arm, cx + arm, cy + arm, width), color,
            (cx - arm - width, cy - arm - width, cx + arm + width, cy + arm + width))
    c.paint(segment(cx - arm, cy + arm, cx + arm, cy - arm, width), color,
            (cx - arm - width, cy - arm - width, cx + arm + width, cy + arm + width))


# ---------------------------------------------------------------------------
# Pixel glyphs. The button captions of the sign-in window live in the images
# (the controls carry no text), so the words are drawn here by hand.

GLYPHS = {
    "登": [
        "................",
        "..######..#..#..",
        "......#....##...",
        "..#..#..#.#.#...",
        "...##....#...#..",
        "..#.#...#.....#.",
        ".#...#.#.......#",
        "..############..",
        "................",
        "...##########...",
        "...#........#...",
        "...##########...",
        ".....#....#.....",
        "......#..#......",
        ".##############.",
        "................",
    ],
    "录": [
        "................",
        "...#########....",
        "...........#....",
        "....########....",
        "...........#....",
        ".##############.",
        ".......#........",
        ".#.....#.....#..",
        "..#....#....#...",
        "...#...#.#.#....",
        ".......#..#.....",
        "......##...#....",
        "....#..#....#...",
        "..##...#.....##.",
        "......##.......#",
        "................",
    ],
    "注": [
        "................",
        ".#........#.....",
        "..#........#....",
        "...#............",
        ".......########.",
        "#...........#...",
        ".##.........#...",
        "..#.........#...",
        "........#######.",
        "....#.......#...",
        "....#.......#...",
        "...#........#...",
        "..#.........#...",
        ".##.....#######.",
        "................",
        "................",
    ],
    "册": [
        "................",
        "..#####.#####...",
        "..#..#..#..#....",
        "..#..#..#..#....",
        "..#..#..#..#....",
        "..#..#..#..#....",
        "##############..",
        "..#..#..#..#....",
        "..#..#..#..#....",
        "..#..#..#..#....",
        ".#...#.#...#....",
        ".#...#.#...#....",
        "#..###.#.###....",
        "................",
        "................",
        "................",
    ],
    "中": [
        "................",
        ".......#........",
        ".......#........",
        "..###########...",
        "..#....#....#...",
        "..#....#....#...",
        "..#....#....#...",
        "..#....#....#...",
        "..###########...",
        ".......#........",
        ".......#........",
        ".......#........",
        ".......#........",
        ".......#........",
        "................",
        "................",
    ],
    # Narrow enough that "登录中..." fits the button with no gap between glyphs.
    ".": [
        "...",
        "...",
        "...",
        "...",
        "...",
        "...",
        "...",
        "...",
        "...",
        "...",
        "...",
        "##.",
        "##.",
        "...",
        "...",
        "...",
    ],
    "Q": [
        ".###.",
        "#...#",
        "#...#",
        "#...#",
        "#.#.#",
        "#..#.",
        ".##.#",
    ],
}


def glyph_width(ch, scale=1):
    return len(GLYPHS[ch][0]) * scale


def draw_text(c, text, x, y, color, scale=1, gap=1):
    for ch in text:
        rows = GLYPHS[ch]
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == "#":
                    for sy in range(scale):
                        for sx in range(scale):
                            c.block(x + gx * scale + sx, y + gy * scale + sy, color)
        if c.scale > 1:
            smooth_diagonals(c, rows, x, y, color, scale)
        x += glyph_width(ch, scale) + gap


def smooth_diagonals(c, rows, x, y, color, scale):
    """Where two glyph pixels touch only at a corner, a stroke joins them, so
    a slanted line reads as a line and not as a staircase; only a larger
    canvas has the room for it."""
    def on(gx, gy):
        return 0 <= gy < len(rows) and 0 <= gx < len(rows[gy]) and rows[gy][gx] == "#"
    half = scale / 2.0
    for gy in range(len(rows)):
        for gx in range(len(rows[gy])):
            if not on(gx, gy):
                continue
            for step in (-1, 1):
                if on(gx + step, gy + 1) and not on(gx + step, gy) and not on(gx, gy + 1):
                    ax, ay = x + gx * scale + half, y + gy * scale + half
                    bx, by = ax + step * scale, ay + scale
                    c.paint(segment(ax, ay, bx, by, scale * 0.9), color,
                            (min(ax, bx) - scale, ay - scale, max(ax, bx) + scale, by + scale))


def centred_text(c, text, x0, y0, x1, y1, color, scale=1, gap=1):
    width = sum(glyph_width(ch, scale) for ch in text) + gap * (len(text) - 1)
    height = len(GLYPHS[text[0]]) * scale
    draw_text(c, text, int(x0 + (x1 - x0 - width) / 2), int(y0 + (y1 - y0 - height) / 2),
              color, scale, gap)


# ---------------------------------------------------------------------------
# Palette

BLUE = rgb("#2F80ED")
BLUE_HOT = rgb("#4A94F5")
BLUE_DOWN = rgb("#1A62C4")
ORANGE = rgb("#F39C12")
ORANGE_HOT = rgb("#F6B042")
ORANGE_DOWN = rgb("#D3820A")
WHITE = rgb("#FFFFFF")
FIELD_BORDER = rgb("#C3CCD8")
GREY_DISABLED = rgb("#B7C1CC")
RED = rgb("#E5484D")
RED_HOT = rgb("#F0676B")
RED_DOWN = rgb("#C22F34")


def gradient(top, bottom, y0, y1):
    return lambda x, y: mix(top, bottom, min(max((y - y0) / max(y1 - y0, 1), 0.0), 1.0))


def shaded(color):
    """A faint top-to-bottom sheen so flat buttons do not look like holes."""
    return mix(color, WHITE, 0.12), mix(color, (0, 0, 0, 1), 0.06)


# ---------------------------------------------------------------------------
# The images


def shadow_bkg():
    # Nine-patch with 7-pixel corners; the centre lies under the window.
    size, edge = 30, 7
    c = Canvas(size, size)

    def at(x, y):
        dx = max(edge - (x + 0.5), 0.0, (x + 0.5) - (size - edge))
        dy = max(edge - (y + 0.5), 0.0, (y + 0.5) - (size - edge))
        d = (dx * dx + dy * dy) ** 0.5
        strength = max(0.0, 1.0 - d / edge) ** 2
        return (0.0, 0.0, 0.0, 0.30 * strength)
    c.shade(at)
    return c


def bk_userlogin():
    w, h = 390, 283
    c = Canvas(w, h)
    top, bottom = rgb("#2D3F58"), rgb("#1E2A3C")
    c.shade(lambda x, y: mix(top, bottom, min(max(y / (h - 1), 0.0), 1.0)))
    return c


def loginbar():
    # The left 150 columns are the fixed emblem area (the title rows stretch
    # only what lies right of it), so every column past 150 must be alike.
    w, h = 390, 60
    c = Canvas(w, h)
    top, bottom = rgb("#3A8BF0"), rgb("#1D64C8")
    # The last logical row is the dark rule, at every scale.
    c.shade(lambda x, y: mix(top, bottom, max(y / (h - 1), 0.0)) if y < h - 1.5 else rgb("#17539F"))
    framed = rounded_rect(24, 12, 60, 48, 8)
    c.paint(framed, WHITE, (24, 12, 60, 48))
    c.paint(lambda x, y: 33 <= x <= 39 and 19 <= y <= 41, BLUE, (33, 19, 40, 42))
    c.paint(lambda x, y: 33 <= x <= 52 and 35 <= y <= 41, BLUE, (33, 35, 53, 42))
    c.paint(circle(49, 23, 3.5), ORANGE, (44, 18, 54, 28))
    return c


def login_close():
    # Three 26x46 states. The button sits 17 pixels down in a 60-pixel band,
    # so the cross is drawn in the cell's upper part to land in the band's middle.
    c = Canvas(78, 46)
    for i, back in enumerate((None, (1, 1, 1, 0.22), (0, 0, 0, 0.22))):
        ox = i * 26
        if back:
            c.paint(rounded_rect(ox + 2, 2, ox + 24, 24, 4), back, (ox, 0, ox + 26, 26))
        cross(c, ox + 13, 13, 5, 2.0, WHITE)
    return c


def field(w, h, r):
    c = Canvas(w, h)
    framed_box(c, 0, 0, w, h, r, WHITE, FIELD_BORDER)
    return c


def caption_button(w, h, color, word, gap=1):
    c = Canvas(w, h)
    top, bottom = shaded(color)
    c.paint(rounded_rect(0, 0, w, h, 4), gradient(top, bottom, 0, h))
    centred_text(c, word, 0, 0, w, h, WHITE, gap=gap)
    return c


def busy_button(w, h, color, word):
    """The button while its work is out: greyed, saying so, no glyph gap."""
    return caption_button(w, h, color, word, gap=0)


def userlogin_shade():
    # A soft floor shadow under the sign-in buttons.
    w, h = 60, 30
    c = Canvas(w, h)

    def at(x, y):
        across = max(0.0, 1.0 - abs(x + 0.5 - w / 2) / (w / 2)) ** 0.6
        down = max(0.0, 1.0 - (y + 0.5) / h) ** 2
        return (0.0, 0.0, 0.0, 0.28 * across * down)
    c.shade(at)
    return c


def userlogin_line():
    w = 390
    c = Canvas(w, 1)
    base = rgb("#6F819A")

    def at(x, y):
        fade = min(1.0, min(x + 0.5, w - x - 0.5) / 60.0)
        return (base[0], base[1], base[2], 0.9 * fade)
    c.shade(at)
    return c


def qq_button(color):
    c = Canvas(43, 51)
    top, bottom = shaded(color)
    c.paint(rounded_rect(0, 0, 43, 43, 8), gradient(top, bottom, 0, 43))
    centred_text(c, "QQ", 0, 0, 43, 43, WHITE, scale=2, gap=2)
    return c


def scroll(horizontal):
    """Scroll bar parts, each 16x16 in one row: arrow 1 (normal, hot, pushed),
    arrow 2 (normal, hot, pushed), thumb (normal, hot, pushed), rail."""
    c = Canvas(160, 16)
    rail = rgb("#EEF1F5")
    arrow_colors = (rgb("#8C97A6"), rgb("#5E6B7D"), rgb("#3C4756"))
    thumb_colors = (rgb("#C4CBD5"), rgb("#A7B0BD"), rgb("#8C97A6"))

    def arrow(ox, forward, color):
        if horizontal:
            pts = ((ox + 10, 4), (ox + 10, 12), (ox + 5, 8)) if not forward else \
                  ((ox + 6, 4), (ox + 6, 12), (ox + 11, 8))
        else:
            pts = ((ox + 4, 10), (ox + 12, 10), (ox + 8, 5)) if not forward else \
                  ((ox + 4, 6), (ox + 12, 6), (ox + 8, 11))
        c.paint(triangle(*pts), color, (ox, 0, ox + 16, 16))

    for i in range(10):
        ox = i * 16
        c.paint(lambda x, y: True, rail, (ox, 0, ox + 16, 16), samples=1)
    for i, color in enumerate(arrow_colors):
        arrow(i * 16, False, color)
        arrow(48 + i * 16, True, color)
    for i, color in enumerate(thumb_colors):
        ox = 96 + i * 16
        shape = rounded_rect(ox, 4, ox + 16, 12, 4) if horizontal else \
            rounded_rect(ox + 4, 0, ox + 12, 16, 4)
        c.paint(shape, color, (ox, 0, ox + 16, 16))
    return c


def normal_button():
    """The shared button look, four 40x30 states: normal, hot, pushed, disabled."""
    c = Canvas(160, 30)
    for i, color in enumerate((BLUE, BLUE_HOT, BLUE_DOWN, GREY_DISABLED)):
        top, bottom = shaded(color)
        c.paint(rounded_rect(i * 40, 0, i * 40 + 40, 30, 4), gradient(top, bottom, 0, 30),
                (i * 40, 0, i * 40 + 40, 30))
    return c


def option():
    """Choice boxes, three 40x30 states: normal, hot, selected."""
    c = Canvas(120, 30)
    looks = ((WHITE, FIELD_BORDER), (WHITE, BLUE_HOT), (rgb("#E8F1FD"), BLUE))
    for i, (fill, border) in enumerate(looks):
        framed_box(c, i * 40, 0, i * 40 + 40, 30, 4, fill, border)
    # A corner tick marks the selected state even for colour-blind eyes.
    c.paint(triangle((110, 30), (120, 30), (120, 20)), BLUE, (108, 18, 120, 30))
    return c


def combo():
    """Drop-down boxes, three 60x30 states; the right 24 columns hold the arrow."""
    c = Canvas(180, 30)
    looks = ((FIELD_BORDER, rgb("#7D8897")), (BLUE_HOT, rgb("#4A5566")),
             (BLUE, rgb("#2B3645")))
    for i, (border, arrow_color) in enumerate(looks):
        ox = i * 60
        framed_box(c, ox, 0, ox + 60, 30, 3, WHITE, border)
        c.paint(triangle((ox + 41, 12), (ox + 51, 12), (ox + 46, 18)), arrow_color,
                (ox + 36, 0, ox + 56, 30))
    return c


def pic_close():
    """The remove button of a screenshot slot, three 20x20 states."""
    c = Canvas(60, 20)
    for i, color in enumerate((RED, RED_HOT, RED_DOWN)):
        ox = i * 20
        c.paint(circle(ox + 10, 10, 9), color, (ox, 0, ox + 20, 20))
        cross(c, ox + 10, 10, 3.5, 1.8, WHITE)
    return c


IMAGES = {
    "shadow_bkg.png": shadow_bkg,
    "bk_userlogin.png": bk_userlogin,
    "Loginbar.png": loginbar,
    "login_close.png": login_close,
    "userlogin_edit.png": lambda: field(210, 30, 2),
    "userlogin_normal.png": lambda: caption_button(57, 30, BLUE, "登录"),
    "userlogin_hover.png": lambda: caption_button(57, 30, BLUE_HOT, "登录"),
    "userlogin_push.png": lambda: caption_button(57, 30, BLUE_DOWN, "登录"),
    "userlogin_busy.png": lambda: busy_button(57, 30, GREY_DISABLED, "登录中..."),
    "user_register_normal.png": lambda: caption_button(60, 30, ORANGE, "注册"),
    "user_register_hover.png": lambda: caption_button(60, 30, ORANGE_HOT, "注册"),
    "user_register_push.png": lambda: caption_button(60, 30, ORANGE_DOWN, "注册"),
    "userlogin_shade.png": userlogin_shade,
    "userlogin_line.png": userlogin_line,
    "qq_normal.png": lambda: qq_button(rgb("#12B7F5")),
    "qq_hover.png": lambda: qq_button(rgb("#45C8F8")),
    "scroll.png": lambda: scroll(False),
    "scrollH.png": lambda: scroll(True),
    "normal.png": normal_button,
    "edit_bk.png": lambda: field(20, 20, 3),
    "option.png": option,
    "combo.png": combo,
    "pic_close.png": pic_close,
}


# Device pixels per logical pixel of the canvases being drawn.
SCALE = 1


def main():
    global SCALE
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "skin")
    os.makedirs(out_dir, exist_ok=True)
    for SCALE, suffix in ((1, ""), (2, "@2x")):
        for name, draw in sorted(IMAGES.items()):
            stem, ext = os.path.splitext(name)
            data = draw().png()
            out = stem + suffix + ext
            with open(os.path.join(out_dir, out), "wb") as f:
                f.write(data)
            print(f"{out}: {len(data)} bytes")


if __name__ == "__main__":
    main()
