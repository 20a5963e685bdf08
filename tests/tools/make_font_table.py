#!/usr/bin/env python3
"""Writes interpreter/portfolio/font_table.inc, the interpreter's 6 x 8 font.

The ordinary glyphs come from the X11 "misc-fixed" 5x7 font (public domain:
"Public domain font.  Share and enjoy."), Debian package xfonts-base, read as
BDF (pcf2bdf). Each code page 437 character is looked up by its Unicode value
and set in the cell's columns 0-4 and rows 0-6, so column 5 and row 7 stay
blank. The box-drawing, shade and block characters (176-223) and a few others
that must join their neighbours (8, 10, 95, 227, 244, 245) are drawn here over
the full cell. Codes 0, 32 and 255 are blank; 1, 65 and 219 are the system's
own telling glyphs.

    zcat /usr/share/fonts/X11/misc/5x7.pcf.gz > 5x7.pcf
    pcf2bdf -o 5x7.bdf 5x7.pcf
    tests/tools/make_font_table.py 5x7.bdf > interpreter/portfolio/font_table.inc
"""
import re
import sys

LOW = ("\0\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
       "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
CP437 = list(LOW) + [chr(i) for i in range(32, 127)] + ["\u2302"] + list(bytes(range(128, 256)).decode("cp437"))


def read_bdf(path):
    glyphs = {}
    text = open(path).read()
    for m in re.finditer(r"ENCODING (\d+)\n.*?BBX (-?\d+) (-?\d+) (-?\d+) (-?\d+)\nBITMAP\n(.*?)ENDCHAR", text, re.S):
        code, w, h, xo, yo = (int(v) for v in m.groups()[:5])
        rows = [int(r, 16) for r in m.group(6).split()]
        glyphs[code] = (w, h, xo, yo, rows)
    return glyphs


def ordinary(glyph):
    """Columns 0-4, rows 0-6 of the 5x7 cell (ascent 6, descent 1)."""
    w, h, xo, yo, rows = glyph
    columns = [0] * 6
    for j, bits in enumerate(rows):
        row = 6 - yo - h + j
        if not 0 <= row <= 6:
            continue
        for i in range(w):
            if bits & (0x80 >> i):
                x = xo + i
                if 0 <= x <= 4:
                    columns[x] |= 1 << row
    return columns


# Box drawing: (up, down, left, right), 0 none, 1 single, 2 double.
BOX = {
    179: (1, 1, 0, 0), 180: (1, 1, 1, 0), 181: (1, 1, 2, 0), 182: (2, 2, 1, 0), 183: (0, 2, 1, 0),
    184: (0, 1, 2, 0), 185: (2, 2, 2, 0), 186: (2, 2, 0, 0), 187: (0, 2, 2, 0), 188: (2, 0, 2, 0),
    189: (2, 0, 1, 0), 190: (1, 0, 2, 0), 191: (0, 1, 1, 0), 192: (1, 0, 0, 1), 193: (1, 0, 1, 1),
    194: (0, 1, 1, 1), 195: (1, 1, 0, 1), 196: (0, 0, 1, 1), 197: (1, 1, 1, 1), 198: (1, 1, 0, 2),
    199: (2, 2, 0, 1), 200: (2, 0, 0, 2), 201: (0, 2, 0, 2), 202: (2, 0, 2, 2), 203: (0, 2, 2, 2),
    204: (2, 2, 0, 2), 205: (0, 0, 2, 2), 206: (2, 2, 2, 2), 207: (1, 0, 2, 2), 208: (2, 0, 1, 1),
    209: (0, 1, 2, 2), 210: (0, 2, 1, 1), 211: (2, 0, 0, 1), 212: (1, 0, 0, 2), 213: (0, 1, 0, 2),
    214: (0, 2, 0, 1), 215: (2, 2, 1, 1), 216: (1, 1, 2, 2), 217: (1, 0, 1, 0), 218: (0, 1, 0, 1),
}
CENTRE_X, CENTRE_Y = 2, 3


def lines(style, centre):
    return [centre] if style == 1 else [centre - 1, centre + 1] if style == 2 else []


def box(up, down, left, right):
    pixels = set()
    cols = sorted(set(lines(up, CENTRE_X) + lines(down, CENTRE_X)))
    rows = sorted(set(lines(left, CENTRE_Y) + lines(right, CENTRE_Y)))

    def reach(line, centre, one_way_low, one_way_high, near, far, single_far):
        # How far a line runs into the crossing: to the far perpendicular line
        # when it is the outer one of a corner (or a single line meeting a
        # one-way perpendicular), else to the near one.
        if one_way_low and not one_way_high:
            return far if (line > centre or line == centre) else near
        if one_way_high and not one_way_low:
            return far if (line < centre or line == centre) else near
        return near

    for side, style in (("left", left), ("right", right)):
        for r in lines(style, CENTRE_Y):
            if not cols:
                stop = CENTRE_X
            elif side == "left":
                stop = reach(r, CENTRE_Y, up, down, min(cols), max(cols), True)
            else:
                stop = reach(r, CENTRE_Y, up, down, max(cols), min(cols), True)
            span = range(0, stop + 1) if side == "left" else range(stop, 6)
            for x in span:
                pixels.add((x, r))
    for side, style in (("up", up), ("down", down)):
        for c in lines(style, CENTRE_X):
            if not rows:
                stop = CENTRE_Y
            elif side == "up":
                stop = reach(c, CENTRE_X, left, right, min(rows), max(rows), True)
            else:
                stop = reach(c, CENTRE_X, left, right, max(rows), min(rows), True)
            span = range(0, stop + 1) if side == "up" else range(stop, 8)
            for y in span:
                pixels.add((c, y))
    columns = [0] * 6
    for x, y in pixels:
        columns[x] |= 1 << y
    return columns


FULL = {
    8: [0xFF, 0xFF, 0xE7, 0xE7, 0xFF, 0xFF],     # inverse bullet
    10: [0xFF, 0xE7, 0xDB, 0xDB, 0xE7, 0xFF],    # inverse circle
    95: [0x80] * 6,                              # underscore, joined
    176: [0x11, 0x44] * 3,                       # light shade
    177: [0x55, 0xAA] * 3,                       # medium shade
    178: [0xEE, 0xBB] * 3,                       # dark shade
    219: [0xFF] * 6,                             # full block
    220: [0xF0] * 6,                             # lower half
    221: [0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00],   # left half
    222: [0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF],   # right half
    223: [0x0F] * 6,                             # upper half
    227: [0x02, 0x7E, 0x02, 0x02, 0x7E, 0x02],   # pi, joined
    244: [0x00, 0x00, 0xFE, 0x01, 0x01, 0x02],   # integral, upper half
    245: [0x40, 0x80, 0x7F, 0x00, 0x00, 0x00],   # integral, lower half
}
TELLING = {
    1: [0x3E, 0x55, 0x51, 0x55, 0x3E, 0x00],
    65: [0x7E, 0x11, 0x11, 0x11, 0x7E, 0x00],
}
BLANK = {0, 32, 255}


def main():
    glyphs = read_bdf(sys.argv[1])
    out = []
    for code, char in enumerate(CP437):
        if code in BLANK:
            columns = [0] * 6
        elif code in TELLING:
            columns = TELLING[code]
        elif code in FULL:
            columns = FULL[code]
        elif code in BOX:
            columns = box(*BOX[code])
        else:
            columns = ordinary(glyphs[ord(char)])
        name = {0x20: "space", 0x5C: "backslash"}.get(code, char if char.isprintable() and code >= 32 else f"U+{ord(char):04X}")
        body = ", ".join(f"0x{c:02X}" for c in columns)
        out.append(f"    {{0x{code:02X}, {{{body}}}}},  // {name}")
    print("// Generated by tests/tools/make_font_table.py from the public-domain X11")
    print("// misc-fixed 5x7 font; see that script. Included by font.cpp.")
    print("\n".join(out))


main()
