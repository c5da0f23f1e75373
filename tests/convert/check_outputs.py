#!/usr/bin/python3
"""Checks mxdimport's drawing outputs against the JSON model of the same input.

usage: check_outputs.py [DRAWING OPTIONS] MODEL.json FILE.dxf|.svg|.pdf|.png ...

The JSON model is the truth: from it the checker works out which items the
drawing writers draw (the same rules: failed items and items with unusable
numbers are left out) and what each must look like, then reads every file
given back and compares, item by item and in order.

DXF: ezdxf must read the file, and its audit must find no error and apply no
fix; the raw tags must hold no control character; the sections, header
variables and tables must be complete (every layer, linetype, style and
block that an entity uses is defined; layer and block names valid R12 names
and unique); each entity must carry the layer, colour and linetype of its
item and its geometry; each compound must be a block of its members,
inserted once at the origin. Layers that are not visible are off and
frozen; a linetype has the standard name of its pattern's shape (DASHED,
DOT, CENTER, DIVIDE) or else its font's, the font's name as description and
the pattern as elements; every style is on the font file txt; a text with a
width is fitted to it, and ezdxf's drawing add-on (with matplotlib) draws it
within 5 % of that width. With --dxf-version 2000: AC1015, $INSUNITS 4,
$LWDISPLAY 1, handles unique and below $HANDSEED, flat polylines as
LWPOLYLINE (in blocks too), and the line weight of each item's width (25 for
an item without one, as the pictures draw it).

SVG: well-formed XML (xml.etree, and xmllint when installed), rendered by
rsvg-convert without a word on stderr; one layer group per layer of the
top-level items, at the top of the document, an Inkscape layer (unique id,
inkscape:groupmode "layer", inkscape:label its name), the first shown one
Inkscape's current layer and the white sheet in a locked layer of its own
under them; each layer group hidden exactly when
the layer is, and rsvg-convert exports each alone by its id; in each, the items of
that layer in model order: curves inside y-flipped groups, texts outside
them, compounds as groups of their members; colours, widths, dashes, names
and geometry as the model says; texts in DejaVu Sans first, sized so that
its capitals are the text's height, bold when their font's name says so.

PDF: qpdf --check finds nothing wrong; one page whose size in points (its
MediaBox times its UserUnit, which is the fewest whole points that bring
each side within 14400 units) is the extent of what is shown at the scale
plus the margins, or the paper in the orientation the rules choose (each
paper of --paper at each scale of --scale in turn, landscape first; 0.5 pt
either way), and pdfinfo shows that size or the box; pdftotext finds every shown text of the
model (spaces aside, control characters as U+FFFD) and none of those that are
left out; pdffonts lists DejaVu Sans embedded for regular texts and DejaVu
Sans Bold for texts whose font's name says bold, and no face that no text uses; pdftoppm renders a page that
is not blank when anything is shown.

PNG: Pillow decodes it; its longer side is --size (1600) pixels and the other
side the shape of the fit page at the scale the papers gave (at the one
scale when --scale gives one, whatever the paper); white and opaque unless --transparent; not blank when
anything is shown.

Both: where the top-level layers' items lie apart from every other layer's,
each layer's place on the page (the rendered PDF and the PNG) holds ink
exactly when the layer is shown.

The drawing options are mxdimport's: --layers LIST, --all-layers, --paper,
--portrait, --landscape, --scale, --margin, --mono, --size, --transparent;
they say how the files were written, and the checks expect just that.

Exit status: 0 when all files pass, 1 after listing every fault found, 2 for
a usage error, 77 when ezdxf, rsvg-convert, poppler, qpdf or Pillow is not
installed.
"""

import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

try:
    import ezdxf
except ImportError:  # pragma: no cover - depends on the machine
    ezdxf = None
try:
    from PIL import Image
except ImportError:  # pragma: no cover - depends on the machine
    Image = None

# The writers' rules, as their headers document them.
COORDINATE_LIMIT = 1e15
TWO_PI = 6.283185307179586
DEFAULT_WIDTH = 0.25
PALETTE = {0: ("#000000", 7), 1: ("#FF0000", 1), 2: ("#E6C800", 2), 3: ("#00B000", 3),
           4: ("#00B0B0", 4), 5: ("#0000FF", 5), 6: ("#D000D0", 6), 7: ("#B0B0B0", 9)}
# DejaVu Sans, drawn so that its capitals (the top of H) are the text's height.
CAP_HEIGHT_PER_EM = 1493 / 2048
DEFAULT_SVG_COLOUR = "#000000"
BYLAYER = 256
NAMED_PATTERNS = {"dashed": [2.0, 1.0], "dotted": [0.0, 1.0],
                  "onepointchain": [2.0, 1.0, 0.0, 1.0],
                  "twopointchain": [2.0, 1.0, 0.0, 1.0, 0.0, 1.0]}
R12_NAME = re.compile(r"^[A-Z0-9$_-]{1,31}$")
SVG_NS = "{http://www.w3.org/2000/svg}"
INKSCAPE_NS = "{http://www.inkscape.org/namespaces/inkscape}"
SODIPODI_NS = "{http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd}"
UNDEFINED_CP1252 = {0x81, 0x8D, 0x8F, 0x90, 0x9D}

# Windows-1252 byte of each character the JSON holds (the writers map the
# five undefined bytes to the C1 controls of the same value).
CP1252_BYTE = {}
for _b in range(256):
    _c = chr(_b) if _b in UNDEFINED_CP1252 else bytes([_b]).decode("cp1252")
    CP1252_BYTE[_c] = _b


def cp1252_bytes(text):
    return bytes(CP1252_BYTE[c] for c in text)


def num(value):
    return float(value)  # also "NaN", "Infinity", "-Infinity"


def close(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))


def close_points(a, b):
    return len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))


def angle_apart(a, b):
    """How far apart two angles in degrees are, full turns aside."""
    d = (a - b) % 360.0
    return min(d, 360.0 - d)


def is_control(c):
    return ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F


# ---------------------------------------------------------------- the model

def r12_name(name):
    """Upper case; other characters outside A-Z 0-9 $ _ - become '_'; 31 at most."""
    upper = "".join(chr(b - 32) if 0x61 <= b <= 0x7A else chr(b) for b in cp1252_bytes(name[:31]))
    return re.sub(r"[^A-Z0-9$_-]", "_", upper)


def layer_key(attributes):
    layer = attributes.get("layer")
    return None if layer is None else (layer["number"], layer["name"])


def layer_sort_key(key):
    return (0, 0, b"") if key is None else (1, key[0], cp1252_bytes(key[1]))


def font_of(attributes):
    return attributes.get("curve_font")  # None: absent or the default font


def dash_pattern(attributes):
    font = font_of(attributes)
    if font is None:
        return []
    pattern = [abs(num(s)) for s in font["segments"]]
    if not pattern:
        pattern = list(NAMED_PATTERNS.get(font["name"], []))
    if len(pattern) % 2:
        pattern = pattern + pattern
    return pattern if sum(pattern) > 0 else []


def bold_font(name):
    return "bold" in name.lower()


def line_width(attributes):
    width = num(attributes.get("line_width", 0))
    return width if width > 0 else DEFAULT_WIDTH


def arc_sweep(curve):
    if curve["type"] == "circle":
        return TWO_PI
    sweep = num(curve["end_angle"]) - num(curve["start_angle"])
    if sweep >= TWO_PI:
        return TWO_PI
    if sweep <= 0:
        sweep = math.fmod(sweep, TWO_PI) + TWO_PI
    return min(sweep, TWO_PI)


def drawable(item):
    """Whether a curve or text with geometry is drawn (the writers' checks)."""
    a = item["attributes"]
    values = []
    if "line_width" in a:
        values.append(num(a["line_width"]))
    if font_of(a):
        values += [num(s) for s in font_of(a)["segments"]]
    angles = []
    if item["kind"] == "text":
        t = item["text"]
        values += [num(t["height"]), num(t["width"])]
        values += [num(v) for key in ("origin", "x_axis", "y_axis") for v in t[key]]
    else:
        c = item["curve"]
        if c["type"] == "line":
            values += [num(v) for v in c["start"] + c["end"]]
        elif c["type"] in ("circle", "arc"):
            values += [num(v) for v in c["centre"]] + [num(c["radius"])]
            if c["type"] == "arc":
                angles = [num(c["start_angle"]), num(c["end_angle"])]
        else:
            values += [num(v) for p in c["points"] for v in p]
    if any(not math.isfinite(v) or abs(v) > COORDINATE_LIMIT for v in values):
        return False
    if any(not math.isfinite(v) for v in angles):
        return False
    if item["kind"] == "text":
        return num(item["text"]["height"]) > 0
    c = item["curve"]
    if c["type"] in ("circle", "arc"):
        return num(c["radius"]) > 0
    if c["type"] == "polyline":
        return len(c["points"]) >= 2
    return True


class LayerChoice:
    """--layers and --all-layers: which layers are kept, which forced on."""

    def __init__(self, listed=None, all_layers=False):
        self.only = listed is not None
        self.numbers, self.names = set(), set()
        for token in (listed.split(",") if listed is not None else []):
            token = token.strip(" \t")
            if token.isdigit() and token.isascii():
                self.numbers.add(int(token))
            else:
                self.names.add(token.lower())
        self.all_layers = all_layers
        self.asked = set()  # layers of compounds kept for their members

    def listed(self, key):
        if not self.only:
            return True
        return key is not None and (key[0] in self.numbers or key[1].strip(" \t").lower() in self.names)


def drawn(items, choice=None):
    """[(item, drawn members)] of the items the writers draw, in order."""
    choice = choice or LayerChoice()
    result = []
    for item in items:
        if item["status"] != 0:
            continue
        listed = choice.listed(layer_key(item["attributes"]))
        if item["kind"] == "compound":
            members = drawn(item["members"], choice)
            if not listed:
                if not members:
                    continue
                choice.asked.add(layer_key(item["attributes"]))
            result.append((item, members))
        elif listed and item.get(item["kind"]) is not None and drawable(item):
            result.append((item, []))
    return result


def layer_visibility(tree, votes=None, choice=None):
    votes = {} if votes is None else votes
    for item, members in tree:
        a = item["attributes"]
        seen = votes.setdefault(layer_key(a), set())
        if "visible" in a:
            seen.add(bool(a["visible"]))
        layer_visibility(members, votes)
    choice = choice or LayerChoice()
    return {key: (True in seen or False not in seen or choice.all_layers or key in choice.asked or
                  (choice.only and choice.listed(key)))
            for key, seen in votes.items()}


def shown_items(tree, visibility, around=True):
    """The curves and texts shown on a picture: visible layer, visible compounds around."""
    for item, members in tree:
        shown = around and visibility.get(layer_key(item["attributes"]), True)
        if item["kind"] == "compound":
            yield from shown_items(members, visibility, shown)
        elif shown:
            yield item


def dxf_expected_text(text):
    return "".join("?" if is_control(c) else c for c in text)


def svg_expected_text(text):
    return "".join("\ufffd" if is_control(c) else c for c in text)


class Faults:
    def __init__(self, path):
        self.path = path
        self.lines = []

    def __call__(self, where, what):
        self.lines.append(f"{self.path}: {where}: {what}")


def item_label(item):
    return item["attributes"].get("name", "(unnamed)")


# ------------------------------------------------------------------ DXF

def read_raw_tags(path, fault):
    data = open(path, "rb").read()
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    if len(lines) % 2:
        fault("file", "odd number of lines")
        lines.pop()
    tags = []
    for i in range(0, len(lines), 2):
        code_text = lines[i].rstrip(b"\r")
        value = lines[i + 1].rstrip(b"\r")
        try:
            code = int(code_text)
        except ValueError:
            fault(f"line {i + 1}", f"group code {code_text!r} is not a number")
            continue
        bad = [b for b in value if b < 0x20 or b == 0x7F or b in UNDEFINED_CP1252]
        if bad:
            fault(f"line {i + 2}", f"value {value!r} holds byte 0x{bad[0]:02X}")
        tags.append((code, value.decode("cp1252", errors="replace")))
    return tags


def split_entries(tags):
    """Splits tags into lists that each begin with a (0, ...) tag."""
    entries = []
    for tag in tags:
        if tag[0] == 0 or not entries:
            entries.append([])
        entries[-1].append(tag)
    return entries


def first(entry, code, default=None):
    return next((v for c, v in entry if c == code), default)


def raw_structure(tags, fault, r2000=False):
    """{section name: [entries]} and {table name: [entries]} from raw tags."""
    sections, order = {}, []
    current = None
    for entry in split_entries(tags):
        kind = entry[0][1]
        if kind == "SECTION":
            current = first(entry, 2)
            order.append(current)
            sections[current] = []
        elif kind == "ENDSEC":
            current = None
        elif kind == "EOF":
            pass
        elif current is None:
            fault("structure", f"{kind} outside a section")
        else:
            sections[current].append(entry)
    wanted = ["HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"] if r2000 else \
        ["HEADER", "TABLES", "BLOCKS", "ENTITIES"]
    if order != wanted:
        fault("structure", f"sections {order}")
    if not tags or tags[-1] != (0, "EOF"):
        fault("structure", "does not end with EOF")

    tables, name = {}, None
    for entry in sections.get("TABLES", []):
        kind = entry[0][1]
        if kind == "TABLE":
            name = first(entry, 2)
            tables[name] = []
            count = int(first(entry, 70, "-1"))
            tables[name + " count"] = count
        elif kind == "ENDTAB":
            if tables[name + " count"] != len(tables[name]):
                fault(f"{name} table", f"says {tables[name + ' count']} entries, holds {len(tables[name])}")
            name = None
        elif name is not None:
            tables[name].append(entry)
    return sections, tables


def header_variables(header_entry):
    variables, name = {}, None
    for code, value in header_entry:
        if code == 9:
            name = value
            variables[name] = {}
        elif name is not None:
            variables[name][code] = value
    return variables


LINEWEIGHTS = [0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211]


def lineweight(width):
    return min(LINEWEIGHTS, key=lambda w: (abs(w - width * 100), w))


def standard_linetype_name(pattern):
    """The name CAD programs know the pattern's shape by, or None."""
    if not pattern or any(g <= 0 for g in pattern[1::2]):
        return None
    dashes = pattern[0::2]
    for period in range(1, len(dashes)):
        if len(dashes) % period == 0 and dashes == dashes[:period] * (len(dashes) // period):
            dashes = dashes[:period]
            break
    longest = max(dashes)
    others_shorter = sum(1 for d in dashes if d >= longest) == 1
    if len(dashes) == 1:
        return "DASHED" if longest > 0 else "DOT"
    if len(dashes) == 2 and others_shorter:
        return "CENTER"
    if len(dashes) == 3 and others_shorter:
        return "DIVIDE"
    return None


def named_after(name, base):
    """Whether a table name is `base`, or `base` made unique by a suffix _N."""
    unsuffixed = re.sub(r"_\d+$", "", name)
    return name == base or (name != unsuffixed and base.startswith(unsuffixed))


def drawn_text_widths(doc, fault):
    """(text value, insert, width) of every TEXT as ezdxf's drawing add-on
    draws it; None without matplotlib."""
    try:
        import logging
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        from ezdxf.math import Vec3
        from ezdxf.addons.drawing import Frontend, RenderContext
        from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
    except ImportError:
        return None
    # txt is the font every CAD program has; ezdxf stands its own
    # replacement for it, and matplotlib says once per text that it has
    # none and takes its default.
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
    drawn = []

    class Recording(MatplotlibBackend):
        def draw_text(self, text, transform, properties, cap_height):
            width = self.get_text_line_width(text, cap_height, properties.font)
            entity = self.current_entity
            drawn.append((entity.dxf.text, Vec3(entity.dxf.insert), width * Vec3(transform.ux).magnitude))
            super().draw_text(text, transform, properties, cap_height)

    figure = plt.figure()
    try:
        Frontend(RenderContext(doc), Recording(figure.add_axes([0, 0, 1, 1]))).draw_layout(
            doc.modelspace(), finalize=True)
    except Exception as error:  # any failure of the add-on is the finding
        fault("ezdxf drawing add-on", str(error))
    finally:
        plt.close(figure)
    return drawn


def check_dxf(path, model, tree, fault, choice, options):
    tags = read_raw_tags(path, fault)
    r2000 = options.get("--dxf-version", "12") == "2000"
    sections, tables = raw_structure(tags, fault, r2000)

    # The header variables hold no (0, ...) tag, so the whole HEADER section
    # is the one entry that opens with (0, SECTION), (2, HEADER).
    header = next((e for e in split_entries(tags) if e[:2] == [(0, "SECTION"), (2, "HEADER")]), [])
    variables = header_variables(header[2:])
    if variables.get("$ACADVER", {}).get(1) != ("AC1015" if r2000 else "AC1009"):
        fault("HEADER", f"$ACADVER {variables.get('$ACADVER')}")
    if r2000:
        for name, code, value in (("$INSUNITS", 70, "4"), ("$LWDISPLAY", 290, "1")):
            if variables.get(name, {}).get(code) != value:
                fault("HEADER", f"{name} {variables.get(name)}, expected {value}")
        seed = int(variables.get("$HANDSEED", {}).get(5, "0"), 16)
        handles = [value for i, (code, value) in enumerate(tags)
                   if code in (5, 105) and tags[i - 1] != (9, "$HANDSEED")]
        if len(set(handles)) != len(handles):
            fault("handles", "a handle twice")
        if handles and max(int(h, 16) for h in handles) >= seed:
            fault("handles", f"$HANDSEED {seed:X} is not above every handle")
    if variables.get("$DWGCODEPAGE", {}).get(3) != "ANSI_1252":
        fault("HEADER", f"$DWGCODEPAGE {variables.get('$DWGCODEPAGE')}")
    for name in ("$EXTMIN", "$EXTMAX"):
        if set(variables.get(name, {})) != {10, 20, 30}:
            fault("HEADER", f"{name} missing or incomplete")

    ltypes = {first(e, 2): e for e in tables.get("LTYPE", [])}
    layers = {first(e, 2): e for e in tables.get("LAYER", [])}
    styles = {first(e, 2) for e in tables.get("STYLE", [])}
    for table, names in (("LTYPE", ltypes), ("LAYER", layers)):
        if len(names) != len(tables.get(table, [])):
            fault(f"{table} table", "holds a name twice")
    if "CONTINUOUS" not in ltypes:
        fault("LTYPE table", "no CONTINUOUS")
    if "0" not in layers:
        fault("LAYER table", "no layer 0")
    if "STANDARD" not in styles:
        fault("STYLE table", "no STANDARD")
    for entry in tables.get("STYLE", []):
        if first(entry, 3) != "txt":
            fault(f"STYLE {first(entry, 2)}", f"font file {first(entry, 3)!r}, not txt")
    for name, entry in ltypes.items():
        elements = [float(v) for c, v in entry if c == 49]
        if first(entry, 72) != "65" or int(first(entry, 73, "-1")) != len(elements) or \
                not close(float(first(entry, 40, "nan")), sum(abs(e) for e in elements)):
            fault(f"LTYPE {name}", "72/73/40 do not match the elements")
    for name in layers:
        if not R12_NAME.match(name):
            fault(f"LAYER {name!r}", "not an R12 name")
    # DXF 2000 has the two layout blocks besides ours.
    block_names = [first(e, 2) for e in sections.get("BLOCKS", []) if e[0][1] == "BLOCK" and
                   not (r2000 and first(e, 2) in ("*Model_Space", "*Paper_Space"))]
    if len(set(block_names)) != len(block_names):
        fault("BLOCKS", f"a name twice in {block_names}")
    for name in block_names:
        if not R12_NAME.match(name):
            fault(f"BLOCK {name!r}", "not an R12 name")

    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # any reader failure is the finding
        fault("ezdxf", f"cannot read: {error}")
        return
    auditor = doc.audit()
    for e in auditor.errors:
        fault("ezdxf audit error", e.message)
    for e in auditor.fixes:
        fault("ezdxf audit fix", e.message)

    visibility = layer_visibility(tree, choice=choice)
    context = {"layer_of_key": {}, "key_of_layer": {}, "inserted": []}

    def expected_entities(subtree, in_block):
        for item, members in subtree:
            if item["kind"] == "compound":
                yield "INSERT", item, members
            elif item["kind"] == "text":
                yield "TEXT", item, None
            else:
                c = item["curve"]
                flat = c["type"] == "polyline" and all(p[2] == c["points"][0][2] for p in c["points"])
                if c["type"] == "polyline" and r2000 and flat:
                    yield "LWPOLYLINE", item, None
                elif c["type"] == "polyline" and in_block:
                    for i in range(1, len(c["points"])):
                        yield "LINE", item, (c["points"][i - 1], c["points"][i])
                elif c["type"] == "polyline":
                    yield "POLYLINE", item, None
                elif c["type"] == "line":
                    yield "LINE", item, (c["start"], c["end"])
                elif arc_sweep(c) >= TWO_PI:
                    yield "CIRCLE", item, None
                else:
                    yield "ARC", item, None

    def check_layer(where, item, entity):
        key = layer_key(item["attributes"])
        name = entity.dxf.layer
        if key is None and name != "0":
            fault(where, f"no layer in the model, layer {name} in the file")
        if key is not None:
            base = r12_name(key[1]) or f"LAYER_{key[0]}"
            unsuffixed = re.sub(r"_\d+$", "", name)
            if name != base and not (name != unsuffixed and base.startswith(unsuffixed)):
                fault(where, f"layer {name} is not made from {key[1]!r}")
        if context["layer_of_key"].setdefault(key, name) != name:
            fault(where, f"layer {key} is {name} here, {context['layer_of_key'][key]} before")
        if context["key_of_layer"].setdefault(name, key) != key:
            fault(where, f"DXF layer {name} stands for {key} and {context['key_of_layer'][name]}")
        if name not in layers:
            fault(where, f"layer {name} not in the LAYER table")
        else:
            on = int(first(layers[name], 62, "7")) > 0
            thawed = not int(first(layers[name], 70, "0")) & 1
            if on != visibility.get(key, True) or thawed != visibility.get(key, True):
                fault(where, f"layer {name} on {on}, thawed {thawed}, visible {visibility.get(key, True)}")

    def check_style(where, item, entity):
        a = item["attributes"]
        if r2000 and entity.dxftype() != "INSERT":
            wanted = lineweight(line_width(a))
            if entity.dxf.lineweight != wanted:
                fault(where, f"line weight {entity.dxf.lineweight}, expected {wanted}")
        colour = a.get("colour")
        expected = PALETTE[colour][1] if isinstance(colour, int) and colour in PALETTE else BYLAYER
        if entity.dxf.color != expected:
            fault(where, f"colour {entity.dxf.color}, expected {expected}")
        font = font_of(a)
        has_linetype = entity.dxf.hasattr("linetype")
        if font is None:
            if has_linetype and entity.dxf.linetype.upper() != "BYLAYER":
                fault(where, f"linetype {entity.dxf.linetype} for the default font")
            return
        linetype = entity.dxf.linetype if has_linetype else None
        pattern = dash_pattern(a)
        if not pattern:
            if linetype != "CONTINUOUS":
                fault(where, f"linetype {linetype} for solid font {font['name']!r}")
            return
        entry = ltypes.get(linetype)
        if entry is None:
            fault(where, f"linetype {linetype} not in the LTYPE table")
            return
        elements = [float(v) for c, v in entry if c == 49]
        wanted = [s if i % 2 == 0 else -s for i, s in enumerate(pattern)]
        if first(entry, 3) != dxf_expected_text(font["name"]) or not close_points(elements, wanted):
            fault(where, f"LTYPE {linetype} ({first(entry, 3)!r} {elements}) is not font {font['name']!r} {wanted}")
        base = standard_linetype_name(pattern) or r12_name(font["name"]) or "LINETYPE"
        if not named_after(linetype, base):
            fault(where, f"LTYPE {linetype} for a pattern {pattern} that goes by {base}")

    def check_geometry(where, item, entity, extra):
        kind = entity.dxftype()
        if kind == "LINE":
            if not (close_points(entity.dxf.start, [num(v) for v in extra[0]]) and
                    close_points(entity.dxf.end, [num(v) for v in extra[1]])):
                fault(where, f"line {entity.dxf.start} {entity.dxf.end}, expected {extra}")
        elif kind in ("CIRCLE", "ARC"):
            c = item["curve"]
            if not close_points(entity.dxf.center, [num(v) for v in c["centre"]]) or \
                    not close(entity.dxf.radius, num(c["radius"])):
                fault(where, "centre or radius")
            if kind == "ARC":
                start = math.degrees(num(c["start_angle"]))
                sweep = math.degrees(arc_sweep(c))
                got_sweep = (entity.dxf.end_angle - entity.dxf.start_angle) % 360.0
                if angle_apart(entity.dxf.start_angle, start) > 1e-9 or abs(got_sweep - sweep) > 1e-9:
                    fault(where, f"arc {entity.dxf.start_angle}..{entity.dxf.end_angle}, expected start {start} sweep {sweep}")
        elif kind == "LWPOLYLINE":
            points = [[num(v) for v in p] for p in item["curve"]["points"]]
            got = [[x, y, entity.dxf.elevation] for x, y in entity.get_points("xy")]
            if len(got) != len(points) or not all(close_points(g, p) for g, p in zip(got, points)):
                fault(where, f"points {got}, expected {points}")
            if entity.closed:
                fault(where, "closed")
        elif kind == "POLYLINE":
            points = [[num(v) for v in p] for p in item["curve"]["points"]]
            got = [list(v.dxf.location) for v in entity.vertices]
            if len(got) != len(points) or not all(close_points(g, p) for g, p in zip(got, points)):
                fault(where, f"vertices {got}, expected {points}")
            flat = all(p[2] == points[0][2] for p in points)
            if flat == entity.is_3d_polyline:
                fault(where, "2D/3D kind does not match the z of the points")
            a = item["attributes"]
            if flat and num(a.get("line_width", 0)) > 0:
                if not (close(entity.dxf.default_start_width, line_width(a)) and
                        close(entity.dxf.default_end_width, line_width(a))):
                    fault(where, "width")
        elif kind == "TEXT":
            t = item["text"]
            decoded = decode_dxf_text(entity.dxf.text)
            if decoded != dxf_expected_text(t["string"]):
                fault(where, f"text {entity.dxf.text!r} reads {decoded!r}, expected {dxf_expected_text(t['string'])!r}")
            if not close_points(entity.dxf.insert, [num(v) for v in t["origin"]]) or \
                    not close(entity.dxf.height, num(t["height"])):
                fault(where, "text origin or height")
            x = [num(v) for v in t["x_axis"]]
            rotation = math.degrees(math.atan2(x[1], x[0])) if (x[0] or x[1]) else 0.0
            if angle_apart(entity.dxf.rotation, rotation) > 1e-9:
                fault(where, f"rotation {entity.dxf.rotation}, expected {rotation}")
            if entity.dxf.style not in styles:
                fault(where, f"style {entity.dxf.style} not in the STYLE table")
            width = num(t["width"])
            if width > 0:
                ux, uy, _, _ = text_frame(t)
                end = [num(t["origin"][0]) + width * ux, num(t["origin"][1]) + width * uy, num(t["origin"][2])]
                if entity.dxf.halign != 5 or not close_points(entity.dxf.align_point, end):
                    fault(where, f"alignment {entity.dxf.halign} to {entity.dxf.get('align_point')}, expected fit to {end}")
            elif entity.dxf.halign != 0:
                fault(where, f"alignment {entity.dxf.halign} for a text without a width")
        elif kind == "INSERT":
            if not close_points(entity.dxf.insert, [0, 0, 0]):
                fault(where, "INSERT not at the origin")

    def check_entities(where, entities, subtree, in_block):
        expected = list(expected_entities(subtree, in_block))
        got_types = [e.dxftype() for e in entities]
        want_types = [x[0] for x in expected]
        if got_types != want_types:
            fault(where, f"entities {got_types}, expected {want_types}")
            return
        for entity, (kind, item, extra) in zip(entities, expected):
            label = f"{where} {kind} {item_label(item)}"
            check_layer(label, item, entity)
            check_style(label, item, entity)
            check_geometry(label, item, entity, extra)
            if kind == "INSERT":
                name = entity.dxf.name
                context["inserted"].append(name)
                if name not in doc.blocks:
                    fault(label, f"block {name} not defined")
                else:
                    check_entities(f"block {name}", list(doc.blocks[name]), extra, True)

    check_entities("ENTITIES", list(doc.modelspace()), tree, False)

    # The width that a reader draws: only a fitted text keeps it.
    widths = drawn_text_widths(doc, fault)
    for item in walk_texts(tree) if widths is not None else []:
        t = item["text"]
        wanted = num(t["width"])
        if wanted <= 0:
            continue
        value = dxf_text_value_of(t["string"])
        origin = [num(v) for v in t["origin"]]
        for text, insert, width in widths:
            if text == value and close_points(list(insert), origin) and abs(width - wanted) > 0.05 * wanted:
                fault(f"text {item_label(item)}", f"drawn {width:.3f} wide by ezdxf, the model says {wanted}")
    inserted = context["inserted"]
    if len(set(inserted)) != len(inserted):
        fault("BLOCKS", f"a block inserted twice: {inserted}")
    if sorted(inserted) != sorted(block_names):
        fault("BLOCKS", f"blocks {block_names}, inserted {inserted}")
    used_layers = set(context["key_of_layer"])
    if set(layers) != used_layers | {"0"}:
        fault("LAYER table", f"{sorted(layers)} but entities use {sorted(used_layers | {'0'})}")


def dxf_text_value_of(text):
    """The TEXT value the writer makes of a model text (see decode_dxf_text)."""
    out, plain = [], dxf_expected_text(text)
    codes = {"\u00b0": "%%d", "\u00b1": "%%p", "\u00d8": "%%c"}
    for i, c in enumerate(plain):
        if c in codes:
            out.append(codes[c])
        elif c == "%" and i + 1 < len(plain) and (plain[i + 1] == "%" or plain[i + 1] in codes):
            out.append("%%%")
        else:
            out.append(c)
    return "".join(out)


def decode_dxf_text(value):
    out, i = [], 0
    codes = {"d": "\u00b0", "p": "\u00b1", "c": "\u00d8"}
    while i < len(value):
        if value.startswith("%%%", i):
            out.append("%")
            i += 3
        elif value.startswith("%%", i) and i + 2 < len(value) and value[i + 2].lower() in codes:
            out.append(codes[value[i + 2].lower()])
            i += 3
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


# ------------------------------------------------------------------ SVG

def floats(text):
    return [float(v) for v in re.split(r"[\s,]+", text.strip()) if v]


def check_svg(path, model, tree, fault, choice):
    for tool in (["xmllint", "--noout", path],):
        if shutil.which(tool[0]):
            run = subprocess.run(tool, capture_output=True, text=True)
            if run.returncode != 0:
                fault(tool[0], run.stderr.strip() or f"status {run.returncode}")
    with tempfile.TemporaryDirectory() as folder:
        png = os.path.join(folder, "out.png")
        run = subprocess.run(["rsvg-convert", "-w", "400", "-o", png, path], capture_output=True, text=True)
        if run.returncode != 0 or run.stderr.strip() or not os.path.getsize(png):
            fault("rsvg-convert", run.stderr.strip() or f"status {run.returncode}")
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        fault("xml", str(error))
        return
    if root.tag != SVG_NS + "svg":
        fault("root", root.tag)
        return
    box = floats(root.get("viewBox", ""))
    if len(box) != 4 or not (box[2] > 0 and box[3] > 0):
        fault("viewBox", root.get("viewBox"))
    if root.get("stroke-linecap") != "round" or root.get("stroke-linejoin") != "round":
        fault("root", "no round caps and joins")
    for child in root:
        if child.tag not in (SVG_NS + "title", SODIPODI_NS + "namedview") and child.get("class") != "layer" and \
                child.get("id") != "sheet":
            fault("structure", f"{child.tag} {child.attrib} at the top beside the layers")
    # The white sheet in a locked layer of its own, under the drawing.
    sheets = [g for g in root if g.get("id") == "sheet"]
    if len(sheets) != 1 or sheets[0].get(INKSCAPE_NS + "groupmode") != "layer" or \
            sheets[0].get(SODIPODI_NS + "insensitive") != "true" or \
            [c.get("class") for c in sheets[0]] != ["sheet"] or list(root).index(sheets[0]) > 2:
        fault("sheet", "not one locked layer holding the sheet, under the drawing")

    visibility = layer_visibility(tree, choice=choice)
    top_layers = sorted({layer_key(item["attributes"]) for item, _ in tree}, key=layer_sort_key)
    # Inkscape lists as layers the groups at the top that say so.
    layer_groups = [g for g in root if g.tag == SVG_NS + "g" and g.get("class") == "layer"]
    ids = [g.get("id") for g in layer_groups]
    if len(set(ids)) != len(ids) or not all(i and re.match(r"^layer-[-\w]+$", i) for i in ids):
        fault("layers", f"ids {ids}")
    for g in layer_groups:
        number, name = g.get("data-layer-number"), g.get("data-layer-name")
        label = "(no layer)" if number is None else name or number
        if g.get(INKSCAPE_NS + "groupmode") != "layer" or g.get(INKSCAPE_NS + "label") != label:
            fault("layers", f"group {g.get('id')}: Inkscape sees {g.get(INKSCAPE_NS + 'groupmode')} "
                            f"{g.get(INKSCAPE_NS + 'label')!r}, expected layer {label!r}")
    # One layer alone, picked by its id, as Inkscape's --export-id does
    # (librsvg gives up on a layer that is hidden or draws no area, but it
    # has found it).
    with tempfile.TemporaryDirectory() as folder:
        for layer_id in [i for i in ids if i][:8]:
            png = os.path.join(folder, layer_id + ".png")
            run = subprocess.run(["rsvg-convert", "-i", layer_id, "-w", "100", "-o", png, path],
                                 capture_output=True, text=True)
            if run.returncode != 0 and "has no dimensions" not in run.stderr:
                fault("rsvg-convert -i", f"{layer_id}: {run.stderr.strip() or run.returncode}")
    got_layers = []
    for g in layer_groups:
        number = g.get("data-layer-number")
        got_layers.append(None if number is None else (int(number), g.get("data-layer-name")))
    wanted_layers = [k if k is None else (k[0], svg_expected_text(k[1])) for k in top_layers]
    if got_layers != wanted_layers:
        fault("layers", f"groups {got_layers}, expected {wanted_layers}")
        return
    # Inkscape opens on its current layer: the first shown, not the last.
    shown_layers = [g.get("id") for key, g in zip(top_layers, layer_groups) if visibility.get(key, True)]
    views = root.findall(SODIPODI_NS + "namedview")
    current = views[0].get(INKSCAPE_NS + "current-layer") if len(views) == 1 else "no single namedview"
    if current != (shown_layers[0] if shown_layers else None):
        fault("layers", f"Inkscape's current layer {current!r}, expected {shown_layers[:1]}")

    def elements_of(group):
        """The drawn elements of a layer or compound group, in order."""
        result = []
        for child in group:
            if child.tag == SVG_NS + "g" and child.get("transform") == "scale(1 -1)":
                for curve in child:
                    if curve.tag == SVG_NS + "text":
                        fault("structure", "a text inside a flipped group")
                    result.append(curve)
            elif child.tag == SVG_NS + "g" and child.get("class") == "compound":
                result.append(child)
            elif child.tag == SVG_NS + "text":
                result.append(child)
            else:
                fault("structure", f"unexpected {child.tag} in a group")
        return result

    def expected_tag(item):
        if item["kind"] == "compound":
            return "g"
        if item["kind"] == "text":
            return "text"
        c = item["curve"]
        if c["type"] == "arc":
            return "circle" if arc_sweep(c) >= TWO_PI else "path"
        return c["type"]

    def check_element(where, item, element, members, is_member):
        a = item["attributes"]
        if "name" in a and element.get("data-name") != svg_expected_text(a["name"]):
            fault(where, f"data-name {element.get('data-name')!r}")
        hidden = is_member and not visibility.get(layer_key(a), True)
        if (element.get("display") == "none") != hidden:
            fault(where, f"display {element.get('display')}, layer hidden {hidden}")
        colour = a.get("colour")
        svg_colour = PALETTE[colour][0] if isinstance(colour, int) and colour in PALETTE else DEFAULT_SVG_COLOUR
        if item["kind"] == "compound":
            if element.get("data-class") != item["class"]:
                fault(where, f"data-class {element.get('data-class')!r}")
            check_group(where, element, members, True)
            return
        if item["kind"] == "text":
            t = item["text"]
            if (element.text or "") != svg_expected_text(t["string"]):
                fault(where, f"text {element.text!r}")
            if element.get("fill") != svg_colour or \
                    not close(float(element.get("font-size")), num(t["height"]) / CAP_HEIGHT_PER_EM):
                fault(where, "text fill or size")
            if not element.get("font-family", "").startswith("'DejaVu Sans', "):
                fault(where, f"font-family {element.get('font-family')!r} does not start with DejaVu Sans")
            if element.get("font-weight") != ("bold" if bold_font(t["font"]) else None):
                fault(where, f"font-weight {element.get('font-weight')} for font {t['font']!r}")
            matrix = floats(element.get("transform", "")[len("matrix("):-1])
            if len(matrix) != 6 or not close(matrix[4], num(t["origin"][0])) or \
                    not close(matrix[5], -num(t["origin"][1])):
                fault(where, f"text placed by {element.get('transform')}")
            return
        width = line_width(a)
        if element.get("stroke") != svg_colour or not close(float(element.get("stroke-width")), width):
            fault(where, f"stroke {element.get('stroke')} {element.get('stroke-width')}")
        dashes = floats(element.get("stroke-dasharray", ""))
        pattern = dash_pattern(a)
        if len(dashes) != len(pattern) or any(abs(d - p) > 0.01 * width for d, p in zip(dashes, pattern)):
            fault(where, f"dashes {dashes}, expected {pattern}")
        c = item["curve"]
        if c["type"] == "line":
            got = [float(element.get(k)) for k in ("x1", "y1", "x2", "y2")]
            if not close_points(got, [num(c["start"][0]), num(c["start"][1]), num(c["end"][0]), num(c["end"][1])]):
                fault(where, f"line {got}")
        elif c["type"] == "polyline":
            got = floats(element.get("points"))
            if not close_points(got, [num(v) for p in c["points"] for v in p[:2]]):
                fault(where, f"points {got}")
        elif element.tag == SVG_NS + "circle":
            got = [float(element.get(k)) for k in ("cx", "cy", "r")]
            if not close_points(got, [num(c["centre"][0]), num(c["centre"][1]), num(c["radius"])]):
                fault(where, f"circle {got}")
        else:
            start = num(c["start_angle"])
            end = start + arc_sweep(c)
            cx, cy, r = num(c["centre"][0]), num(c["centre"][1]), num(c["radius"])
            d = floats(re.sub(r"[MA]", " ", element.get("d")))
            want_start = [cx + r * math.cos(start), cy + r * math.sin(start)]
            want_end = [cx + r * math.cos(end), cy + r * math.sin(end)]
            if not (close_points(d[:2], want_start) and close_points(d[-2:], want_end)):
                fault(where, f"arc path {element.get('d')}")

    def check_group(where, group, subtree, is_member):
        elements = elements_of(group)
        tags = [e.tag[len(SVG_NS):] for e in elements]
        wanted = [expected_tag(item) for item, _ in subtree]
        if tags != wanted:
            fault(where, f"elements {tags}, expected {wanted}")
            return
        for element, (item, members) in zip(elements, subtree):
            check_element(f"{where} {item_label(item)}", item, element, members, is_member)

    for key, group in zip(top_layers, layer_groups):
        where = f"layer {key}"
        if (group.get("display") == "none") == visibility.get(key, True):
            fault(where, f"display {group.get('display')}, visible {visibility.get(key, True)}")
        check_group(where, group, [(i, m) for i, m in tree if layer_key(i["attributes"]) == key], False)


# ---------------------------------------------------------- PDF and PNG

POINTS_PER_MM = 72 / 25.4
MAX_PAGE_UNITS = 14400  # a PDF page's side, in units of UserUnit points
MAX_USER_UNIT = 75000
MAX_PAGE_PT = MAX_PAGE_UNITS * MAX_USER_UNIT
MIN_PAGE_PT = 3
PAPERS = {"a0": (841, 1189), "a1": (594, 841), "a2": (420, 594), "a3": (297, 420), "a4": (210, 297),
          "letter": (215.9, 279.4)}


class Extent:
    def __init__(self):
        self.min = self.max = None

    def add(self, x, y):
        if self.min is None:
            self.min, self.max = [x, y], [x, y]
        else:
            self.min = [min(self.min[0], x), min(self.min[1], y)]
            self.max = [max(self.max[0], x), max(self.max[1], y)]

    def size(self):
        return (0.0, 0.0) if self.min is None else (self.max[0] - self.min[0], self.max[1] - self.min[1])

    def centre(self):
        return (0.0, 0.0) if self.min is None else (self.min[0] / 2 + self.max[0] / 2, self.min[1] / 2 + self.max[1] / 2)


def text_frame(t):
    """(ux, uy, vx, vy): the baseline and up directions the writers use."""
    x, y = [num(v) for v in t["x_axis"]], [num(v) for v in t["y_axis"]]
    ux, uy = 1.0, 0.0
    xl = math.hypot(x[0], x[1])
    if xl > 0:
        ux, uy = x[0] / xl, x[1] / xl
    vx, vy = -uy, ux
    yl = math.hypot(y[0], y[1])
    if yl > 0 and abs(ux * y[1] / yl - uy * y[0] / yl) > 1e-9:
        vx, vy = y[0] / yl, y[1] / yl
    return ux, uy, vx, vy


def add_item(extent, item):
    """The extent of one curve or text, by the writers' measure."""
    if item["kind"] == "text":
        t = item["text"]
        h, w = num(t["height"]), num(t["width"])
        em = h / CAP_HEIGHT_PER_EM
        length = w if w > 0 else 0.6 * em * len(t["string"])
        ux, uy, vx, vy = text_frame(t)
        ox, oy = num(t["origin"][0]), num(t["origin"][1])
        for along in (0.0, length):
            for up in (-0.25 * em, h):
                extent.add(ox + along * ux + up * vx, oy + along * uy + up * vy)
        return
    c = item["curve"]
    if c["type"] == "line":
        for p in (c["start"], c["end"]):
            extent.add(num(p[0]), num(p[1]))
    elif c["type"] == "polyline":
        for p in c["points"]:
            extent.add(num(p[0]), num(p[1]))
    else:
        cx, cy, r = num(c["centre"][0]), num(c["centre"][1]), num(c["radius"])
        sweep = arc_sweep(c)
        if sweep >= TWO_PI:
            extent.add(cx - r, cy - r)
            extent.add(cx + r, cy + r)
            return
        start = num(c["start_angle"])
        quarter = TWO_PI / 4
        angles = [start, start + sweep]
        first_quadrant = math.ceil(start / quarter)
        angles += [(first_quadrant + i) * quarter for i in range(5) if (first_quadrant + i) * quarter <= start + sweep]
        for a in angles:
            extent.add(cx + r * math.cos(a), cy + r * math.sin(a))


def scales_of(text):
    """The --scale list; None for fit."""
    if text is None:
        return [1.0]
    if text.lower() == "fit":
        return None
    scales = []
    for entry in text.split(","):
        a, b = entry.split(":")
        scales.append(float(a) / float(b))
    return scales


def paper_page(extent, options):
    """(width_mm, height_mm, scale, fits) of the paper the loop takes: each
    paper in turn at each scale in turn, landscape first unless asked; with
    fit, each paper the way that takes the drawing larger."""
    ew, eh = extent.size()
    margin = float(options.get("--margin", 10))
    scales = scales_of(options.get("--scale"))
    papers = [PAPERS.get(p.lower()) or [float(v) for v in p.lower().split("x")]
              for p in options["--paper"].split(",")]
    asked = "--portrait" in options and "portrait" or "--landscape" in options and "landscape" or None
    ways = [asked] if asked else ["landscape", "portrait"]
    first = None
    for w, h in papers:
        for scale in scales or [None]:
            fitted = []
            for way in ways:
                pw, ph = (min(w, h), max(w, h)) if way == "portrait" else (max(w, h), min(w, h))
                rw, rh = pw - 2 * margin, ph - 2 * margin
                s = scale
                if s is None:
                    s = min(rw / ew if ew > 0 else math.inf, rh / eh if eh > 0 else math.inf)
                    s = 1.0 if math.isinf(s) else s
                fits = rw > 0 and rh > 0 and ew * s <= rw * (1 + 1e-12) and eh * s <= rh * (1 + 1e-12)
                fitted.append((pw, ph, s, fits))
                first = first or fitted[-1]
            fitting = [f for f in fitted if f[3]]
            if fitting:
                # Landscape first; with fit, the larger (landscape on a tie).
                return fitting[0] if scale is not None else max(fitting, key=lambda f: f[2])
    return first


def page_of(extent, options, for_picture=False):
    """(width_pt, height_pt, scale, fits) by the page rules."""
    ew, eh = extent.size()
    margin = float(options.get("--margin", 10))
    scales = scales_of(options.get("--scale"))
    # A PNG takes nothing from the papers when there is no scale to choose.
    papers_choose = not for_picture or scales is None or len(scales) > 1
    if options.get("--paper", "fit").lower() != "fit" and papers_choose:
        pw, ph, scale, fits = paper_page(extent, options)
        if not for_picture or not fits:
            return pw * POINTS_PER_MM, ph * POINTS_PER_MM, scale, fits
        scales = [scale]
    # The fit page: the first scale whose page a PDF can hold.
    for scale in scales:
        width = max((ew * scale + 2 * margin) * POINTS_PER_MM, MIN_PAGE_PT)
        height = max((eh * scale + 2 * margin) * POINTS_PER_MM, MIN_PAGE_PT)
        if width <= MAX_PAGE_PT and height <= MAX_PAGE_PT:
            break
    return width, height, scale, width <= MAX_PAGE_PT and height <= MAX_PAGE_PT


class Picture:
    """What is shown and where: the expected page and each layer's place."""

    def __init__(self, tree, choice, options):
        self.visibility = layer_visibility(tree, choice=choice)
        self.shown = list(shown_items(tree, self.visibility))
        self.extent = Extent()
        for item in self.shown:
            add_item(self.extent, item)
        self.options = options
        # Each top-level layer's place: its items and their members.
        self.places = {}
        for item, members in tree:
            key = layer_key(item["attributes"])
            place = self.places.setdefault(key, Extent())
            for leaf in shown_items([(item, members)], {}):
                add_item(place, leaf)
        self.texts = [(item, svg_expected_text(item["text"]["string"])) for item in walk_texts(tree)]

    def apart(self, key, gap_mm=2.0):
        place = self.places[key]
        if place.min is None:
            return False
        for other, extent in self.places.items():
            if other == key or extent.min is None:
                continue
            if not (place.max[0] + gap_mm < extent.min[0] or extent.max[0] + gap_mm < place.min[0] or
                    place.max[1] + gap_mm < extent.min[1] or extent.max[1] + gap_mm < place.min[1]):
                return False
        return True

    def check_places(self, where, image, page, fault):
        """Ink at each layer's place exactly when it is shown."""
        width_pt, height_pt, scale = page[:3]
        rgba = image.convert("RGBA")
        pixels = rgba.load()
        per_pt = rgba.size[0] / width_pt
        units = scale * POINTS_PER_MM * per_pt
        cx, cy = self.extent.centre()
        transparent = "--transparent" in self.options and where == "PNG"

        def ink(x, y):
            r, g, b, a = pixels[x, y]
            return a > 64 if transparent else a > 64 and min(r, g, b) < 230

        for key, place in self.places.items():
            if not self.apart(key):
                continue
            shown = self.visibility.get(key, True)
            pad = 1.0 if shown else 1.0 / scale  # a millimetre on the paper
            x0 = (width_pt / 2 * per_pt) + (place.min[0] - pad - cx) * units
            x1 = (width_pt / 2 * per_pt) + (place.max[0] + pad - cx) * units
            y0 = (height_pt / 2 * per_pt) - (place.max[1] + pad - cy) * units
            y1 = (height_pt / 2 * per_pt) - (place.min[1] - pad - cy) * units
            box = [max(0, math.floor(x0)), max(0, math.floor(y0)),
                   min(rgba.size[0], math.ceil(x1)), min(rgba.size[1], math.ceil(y1))]
            if box[0] >= box[2] or box[1] >= box[3]:
                if shown:
                    fault(where, f"layer {key} is shown but its place is off the page")
                continue
            count = sum(1 for x in range(box[0], box[2]) for y in range(box[1], box[3]) if ink(x, y))
            if shown and count < 10:
                fault(where, f"layer {key} is shown but its place {box} holds {count} inked pixels")
            if not shown and count:
                fault(where, f"layer {key} is not shown but its place {box} holds {count} inked pixels")

    def check_mono(self, where, image, fault):
        if "--mono" not in self.options:
            return
        colours = image.convert("RGB").getcolors(1 << 24) or []
        tinted = [c for _, c in colours if max(c) - min(c) > 3]
        if tinted:
            fault(where, f"--mono, yet {len(tinted)} colours are not grey, such as {tinted[0]}")


def walk_texts(tree):
    for item, members in tree:
        if item["kind"] == "text":
            yield item
        yield from walk_texts(members)


def run_tool(fault, *command):
    run = subprocess.run(list(command), capture_output=True)
    if run.returncode != 0:
        fault(command[0], run.stderr.decode("utf-8", "replace").strip() or f"status {run.returncode}")
        return None
    return run.stdout


def page_box(path, fault):
    """The one page's MediaBox sides and its UserUnit, as qpdf reads them,
    once qpdf --check has found nothing wrong with the file."""
    if run_tool(fault, "qpdf", "--check", path) is None:
        return None
    pages = run_tool(fault, "qpdf", "--json", "--json-key=pages", path)
    if pages is None:
        return None
    ref = json.loads(pages)["pages"][0]["object"]
    found = run_tool(fault, "qpdf", "--json", "--json-key=qpdf", f"--json-object={ref.split()[0]}", path)
    if found is None:
        return None
    page = json.loads(found)["qpdf"][1][f"obj:{ref}"]["value"]
    box = page.get("/MediaBox")
    if not box:
        fault("qpdf", "the page has no MediaBox of its own")
        return None
    return box[2] - box[0], box[3] - box[1], page.get("/UserUnit", 1)


def check_pdf(path, model, picture, fault):
    info = run_tool(fault, "pdfinfo", path)
    if info is None:
        return
    info = info.decode("utf-8", "replace")
    pages = re.search(r"^Pages:\s+(\d+)", info, re.M)
    size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
    if not pages or pages.group(1) != "1":
        fault("pdfinfo", "not one page")
    page = page_of(picture.extent, picture.options)
    if not page[3]:
        fault("page", "the drawing does not fit, yet the PDF was written")
    # A page beyond what a PDF page's units allow is in units of several
    # points, the fewest whole that bring it within; its true size is
    # the box times them.
    box = page_box(path, fault)
    if box is not None:
        width, height, unit = box
        if abs(width * unit - page[0]) > 0.5 or abs(height * unit - page[1]) > 0.5:
            fault("qpdf", f"page {width} x {height} units of {unit} pt, expected {page[0]:.3f} x {page[1]:.3f} pt")
        if unit != max(1, math.ceil(max(page[0], page[1]) / MAX_PAGE_UNITS)) or max(width, height) > MAX_PAGE_UNITS:
            fault("qpdf", f"UserUnit {unit} for a page of {page[0]:.3f} x {page[1]:.3f} pt")
        # poppler shows the box, or else the box at its true size.
        shown = size and (float(size.group(1)), float(size.group(2)))
        if not shown or not any(abs(shown[0] - width * u) <= 0.5 and abs(shown[1] - height * u) <= 0.5
                                for u in {1, unit}):
            fault("pdfinfo", f"page {size and size.groups()} pt, the box {width} x {height} units of {unit} pt")

    text = run_tool(fault, "pdftotext", "-raw", "-enc", "UTF-8", path, "-")
    if text is not None:
        found = re.sub(r"\s+", "", text.decode("utf-8"))
        shown_ids = {id(item) for item in picture.shown}
        shown = [t for item, t in picture.texts if id(item) in shown_ids]
        every_shown = "\n".join(re.sub(r"\s+", "", t) for t in shown)
        for t in shown:
            if re.sub(r"\s+", "", t) not in found:
                fault("pdftotext", f"no text {t!r}")
        for item in model_items(model):
            if item["kind"] != "text" or item["text"] is None or id(item) in shown_ids:
                continue
            t = re.sub(r"\s+", "", svg_expected_text(item["text"]["string"]))
            if t and t not in every_shown and t in found:
                fault("pdftotext", f"text {t!r} is not shown, yet it is on the page")
    fonts = run_tool(fault, "pdffonts", path)
    if fonts is not None:
        faces = {bold_font(item["text"]["font"]) for item in picture.shown
                 if item["kind"] == "text" and item["text"]["string"]}
        for bold, face in ((False, rb"DejaVuSans"), (True, rb"DejaVuSans-Bold")):
            if (bold in faces) != bool(re.search(rb"\+" + face + rb"\s.*\byes\b", fonts)):
                fault("pdffonts", f"{face.decode()} embedded is not {bold in faces}: {fonts!r}")

    with tempfile.TemporaryDirectory() as folder:
        prefix = os.path.join(folder, "page")
        if run_tool(fault, "pdftoppm", "-png", "-singlefile", "-scale-to", "800", path, prefix) is None:
            return
        with Image.open(prefix + ".png") as image:
            image.load()
            if picture.shown and image.convert("L").getextrema()[0] == 255:
                fault("pdftoppm", "the page is blank")
            picture.check_places("PDF", image, page, fault)
            picture.check_mono("PDF", image, fault)


def model_items(model):
    """Every item of the model, members too."""
    stack = list(model["items"])
    while stack:
        item = stack.pop(0)
        yield item
        stack[:0] = item.get("members", [])


def check_png(path, picture, fault):
    try:
        image = Image.open(path)
        image.load()
    except Exception as error:  # any decoder failure is the finding
        fault("Pillow", f"cannot decode: {error}")
        return
    page = page_of(picture.extent, picture.options, for_picture=True)
    size = int(picture.options.get("--size", 1600))
    long_side = max(image.size)
    ratio = page[1] / page[0]
    wanted = (size, max(1, round(size * ratio))) if page[0] >= page[1] else (max(1, round(size / ratio)), size)
    if long_side != size or abs(image.size[0] - wanted[0]) > 1 or abs(image.size[1] - wanted[1]) > 1:
        fault("size", f"{image.size}, expected {wanted}")
    transparent = "--transparent" in picture.options
    if image.mode != ("RGBA" if transparent else "RGB"):
        fault("mode", f"{image.mode}, transparent {transparent}")
    if picture.shown:
        alpha = image.convert("RGBA").getchannel("A")
        if (transparent and alpha.getextrema()[1] == 0) or (not transparent and image.convert("L").getextrema()[0] == 255):
            fault("pixels", "blank")
    if not transparent and image.convert("RGB").getpixel((0, 0)) != (255, 255, 255):
        fault("pixels", "the page is not white")
    picture.check_places("PNG", image, page, fault)
    picture.check_mono("PNG", image, fault)



VALUED_OPTIONS = {"--layers", "--paper", "--scale", "--margin", "--size", "--dxf-version"}
FLAG_OPTIONS = {"--all-layers", "--portrait", "--landscape", "--mono", "--transparent"}


def main(argv):
    options, args = {}, argv[1:]
    while args and args[0].startswith("--"):
        name = args.pop(0)
        if name in FLAG_OPTIONS:
            options[name] = True
        elif name in VALUED_OPTIONS and args:
            options[name] = args.pop(0)
        else:
            print(f"check_outputs.py: unknown option {name}", file=sys.stderr)
            return 2
    if len(args) < 2 or not args[0].endswith(".json"):
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    wants_pdf = any(p.endswith(".pdf") for p in args)
    tools = ["rsvg-convert"] + (["pdfinfo", "pdftotext", "pdffonts", "pdftoppm", "qpdf"] if wants_pdf else [])
    if ezdxf is None or Image is None or not all(shutil.which(t) for t in tools):
        print("check_outputs.py: needs ezdxf, Pillow, rsvg-convert, poppler's tools and qpdf", file=sys.stderr)
        return 77
    with open(args[0], encoding="utf-8") as f:
        # Strict JSON: a bare NaN or Infinity is a fault of the writer.
        model = json.load(f, parse_constant=lambda word: sys.exit(f"{args[0]}: not JSON: {word}"))
    choice = LayerChoice(options.get("--layers"), "--all-layers" in options)
    tree = drawn(model["items"], choice)
    picture = Picture(tree, choice, options)
    all_faults = []
    for path in args[1:]:
        fault = Faults(path)
        if path.endswith(".dxf"):
            check_dxf(path, model, tree, fault, choice, options)
        elif path.endswith(".svg"):
            check_svg(path, model, tree, fault, choice)
        elif path.endswith(".pdf"):
            check_pdf(path, model, picture, fault)
        elif path.endswith(".png"):
            check_png(path, picture, fault)
        else:
            fault("file", "not .dxf, .svg, .pdf or .png")
        all_faults += fault.lines
        if not fault.lines:
            print(f"ok: {path}")
    for line in all_faults:
        print(line, file=sys.stderr)
    return 1 if all_faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
