#!/usr/bin/python3
"""Checks mxdimport's drawing outputs against the JSON model of the same input.

usage: check_outputs.py MODEL.json FILE.dxf|FILE.svg ...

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
inserted once at the origin.

SVG: well-formed XML (xml.etree, and xmllint when installed), rendered by
rsvg-convert without a word on stderr; one layer group per layer of the
top-level items, hidden exactly when the layer is; in each, the items of
that layer in model order: curves inside y-flipped groups, texts outside
them, compounds as groups of their members; colours, widths, dashes, names
and geometry as the model says.

Exit status: 0 when all files pass, 1 after listing every fault found, 2 for
a usage error, 77 when ezdxf or rsvg-convert is not installed.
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

# The writers' rules, as their headers document them.
COORDINATE_LIMIT = 1e15
TWO_PI = 6.283185307179586
DEFAULT_WIDTH = 0.25
PALETTE = {0: ("#000000", 250), 1: ("#FF0000", 1), 2: ("#E6C800", 2), 3: ("#00B000", 3),
           4: ("#00B0B0", 4), 5: ("#0000FF", 5), 6: ("#D000D0", 6), 7: ("#B0B0B0", 7)}
DEFAULT_SVG_COLOUR = "#000000"
BYLAYER = 256
NAMED_PATTERNS = {"dashed": [2.0, 1.0], "dotted": [0.0, 1.0],
                  "onepointchain": [2.0, 1.0, 0.0, 1.0],
                  "twopointchain": [2.0, 1.0, 0.0, 1.0, 0.0, 1.0]}
R12_NAME = re.compile(r"^[A-Z0-9$_-]{1,31}$")
SVG_NS = "{http://www.w3.org/2000/svg}"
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


def drawn(items):
    """[(item, drawn members)] of the items the writers draw, in order."""
    result = []
    for item in items:
        if item["status"] != 0:
            continue
        if item["kind"] == "compound":
            result.append((item, drawn(item["members"])))
        elif item.get(item["kind"]) is not None and drawable(item):
            result.append((item, []))
    return result


def layer_visibility(tree, votes=None):
    votes = {} if votes is None else votes
    for item, members in tree:
        a = item["attributes"]
        seen = votes.setdefault(layer_key(a), set())
        if "visible" in a:
            seen.add(bool(a["visible"]))
        layer_visibility(members, votes)
    return {key: (True in seen or False not in seen) for key, seen in votes.items()}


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


def raw_structure(tags, fault):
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
    if order != ["HEADER", "TABLES", "BLOCKS", "ENTITIES"]:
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


def check_dxf(path, model, tree, fault):
    tags = read_raw_tags(path, fault)
    sections, tables = raw_structure(tags, fault)

    # The header variables hold no (0, ...) tag, so the whole HEADER section
    # is the one entry that opens with (0, SECTION), (2, HEADER).
    header = next((e for e in split_entries(tags) if e[:2] == [(0, "SECTION"), (2, "HEADER")]), [])
    variables = header_variables(header[2:])
    if variables.get("$ACADVER", {}).get(1) != "AC1009":
        fault("HEADER", f"$ACADVER {variables.get('$ACADVER')}")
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
    for name, entry in ltypes.items():
        elements = [float(v) for c, v in entry if c == 49]
        if first(entry, 72) != "65" or int(first(entry, 73, "-1")) != len(elements) or \
                not close(float(first(entry, 40, "nan")), sum(abs(e) for e in elements)):
            fault(f"LTYPE {name}", "72/73/40 do not match the elements")
    for name in layers:
        if not R12_NAME.match(name):
            fault(f"LAYER {name!r}", "not an R12 name")
    block_names = [first(e, 2) for e in sections.get("BLOCKS", []) if e[0][1] == "BLOCK"]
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

    visibility = layer_visibility(tree)
    context = {"layer_of_key": {}, "key_of_layer": {}, "inserted": []}

    def expected_entities(subtree, in_block):
        for item, members in subtree:
            if item["kind"] == "compound":
                yield "INSERT", item, members
            elif item["kind"] == "text":
                yield "TEXT", item, None
            else:
                c = item["curve"]
                if c["type"] == "polyline" and in_block:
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
            if on != visibility.get(key, True):
                fault(where, f"layer {name} on {on}, visible {visibility.get(key, True)}")

    def check_style(where, item, entity):
        a = item["attributes"]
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
    inserted = context["inserted"]
    if len(set(inserted)) != len(inserted):
        fault("BLOCKS", f"a block inserted twice: {inserted}")
    if sorted(inserted) != sorted(block_names):
        fault("BLOCKS", f"blocks {block_names}, inserted {inserted}")
    used_layers = set(context["key_of_layer"])
    if set(layers) != used_layers | {"0"}:
        fault("LAYER table", f"{sorted(layers)} but entities use {sorted(used_layers | {'0'})}")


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


def check_svg(path, model, tree, fault):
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
    groups = [g for g in root if g.tag == SVG_NS + "g" and g.get("class") == "drawing"]
    if len(groups) != 1:
        fault("structure", "no single drawing group")
        return

    visibility = layer_visibility(tree)
    top_layers = sorted({layer_key(item["attributes"]) for item, _ in tree}, key=layer_sort_key)
    layer_groups = [g for g in groups[0] if g.get("class") == "layer"]
    got_layers = []
    for g in layer_groups:
        number = g.get("data-layer-number")
        got_layers.append(None if number is None else (int(number), g.get("data-layer-name")))
    wanted_layers = [k if k is None else (k[0], svg_expected_text(k[1])) for k in top_layers]
    if got_layers != wanted_layers:
        fault("layers", f"groups {got_layers}, expected {wanted_layers}")
        return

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
            if element.get("fill") != svg_colour or not close(float(element.get("font-size")), num(t["height"])):
                fault(where, "text fill or size")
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


def main(argv):
    if len(argv) < 3 or not argv[1].endswith(".json"):
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    if ezdxf is None or not shutil.which("rsvg-convert"):
        print("check_outputs.py: needs ezdxf and rsvg-convert", file=sys.stderr)
        return 77
    with open(argv[1], encoding="utf-8") as f:
        # Strict JSON: a bare NaN or Infinity is a fault of the writer.
        model = json.load(f, parse_constant=lambda word: sys.exit(f"{argv[1]}: not JSON: {word}"))
    tree = drawn(model["items"])
    all_faults = []
    for path in argv[2:]:
        fault = Faults(path)
        if path.endswith(".dxf"):
            check_dxf(path, model, tree, fault)
        elif path.endswith(".svg"):
            check_svg(path, model, tree, fault)
        else:
            fault("file", "neither .dxf nor .svg")
        all_faults += fault.lines
        if not fault.lines:
            print(f"ok: {path}")
    for line in all_faults:
        print(line, file=sys.stderr)
    return 1 if all_faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
