#!/usr/bin/env python3
"""A batch's report as a script that keeps an archive reads it, with
Python's json and csv:

- each format (json, jsonl, csv) holds the program's version (as --version
  gives it), the options as given, the INPUTs, the start and end in UTC,
  and per input its size and content hash (the manifest's), status, class
  and reason, seconds, the items by kind and the layers (as the summary of
  a single run gives them), the extent (the fit PDF's page, as pdfinfo
  measures it, less its margins), the failed items and messages, and the
  outputs with their sheets;
- a Latin-1 name is opened from path_bytes, its outputs too;
- the CSV has a header of the columns mxdimport(1) lists, one row an input;
- the JSON lines come one an input, in the order they end, between the
  run's line and the totals';
- --report - writes the report on standard output and the result lines on
  standard error;
- a run with --update reports its up-to-date inputs with the figures of
  the run that wrote them, also from a manifest of the first format;
- with --contours each input read has its contour report, in each format.

    check_report.py MXDIMPORT SAMPLE.mxd MAN_PAGE WORKDIR
"""
import csv
import datetime
import io
import json
import os
import re
import shutil
import subprocess
import sys

mxdimport, sample, man_page, work = sys.argv[1:5]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402

LATIN = "archive/2019/M\u00fcller.mxd".encode("latin-1")
INPUTS = [b"archive/2019/a plate.mxd", LATIN, b"archive/broken.mxd"]
FIT_MARGIN_MM = 10


def run(*args, cwd=None):
    return subprocess.run([mxdimport, *args], capture_output=True, cwd=cwd)


def path_of(record, key="path"):
    """The bytes a record's path stands for."""
    raw = record[key + "_bytes"]
    return bytes.fromhex(raw) if raw else record[key].encode()


def utc(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)


def summary_of(path):
    """Items by kind and layers as `mxdimport FILE` prints them."""
    out = subprocess.run([mxdimport, "--quiet", path], capture_output=True, text=True).stdout
    kinds = re.search(r"^items: (\d+) \((\d+) curves?, (\d+) texts?, (\d+) compounds?;", out, re.M)
    counts = {"curves": int(kinds[2]), "texts": int(kinds[3]), "compounds": int(kinds[4])}
    for n, kind in re.findall(r"(\d+) (line|circle|arc|polyline)s?\b", out.split("curves:")[1].split("\n")[0]):
        counts[kind + "s"] = int(n)
    for kind in ("lines", "circles", "arcs", "polylines"):
        counts.setdefault(kind, 0)
    layers = [{"number": int(n), "name": name, "items": int(k)}
              for n, name, k in re.findall(r"^  (\d+) (\S+): (\d+) items?", out, re.M)]
    return int(kinds[1]), counts, layers


def page_mm(pdf):
    if shutil.which("pdfinfo") is None:
        return None
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    found = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
    return (float(found[1]) * 25.4 / 72, float(found[2]) * 25.4 / 72) if found else None


def check_run(where, run_fields, options, began, ended_by):
    """The run's own fields: version, options, INPUTs, times."""
    version = subprocess.run([mxdimport, "--version"], capture_output=True, text=True).stdout.split()[2]
    check(run_fields["version"] == version, f"{where}: version {run_fields['version']!r}, not {version!r}")
    check(re.fullmatch(r"[0-9a-f]{32}", run_fields["plugin"] or ""), f"{where}: plugin {run_fields['plugin']!r}")
    check(run_fields["options"] == options, f"{where}: options {run_fields['options']}, not {options}")
    check(run_fields["operands"] == ["archive"], f"{where}: operands {run_fields['operands']}")
    started, ended = utc(run_fields["started"]), utc(run_fields["ended"])
    slack = datetime.timedelta(seconds=1)
    check(began - slack <= started <= ended <= ended_by + slack,
          f"{where}: started {started} and ended {ended} not within the run ({began} to {ended_by})")


def check_inputs(where, records, out, manifest):
    """Each input's record against the files, the manifest, the summary and pdfinfo."""
    check(sorted(path_of(r) for r in records) == sorted(INPUTS), f"{where}: inputs {[path_of(r) for r in records]}")
    by_hash = {bytes.fromhex(e["input_bytes"]) if "input_bytes" in e else e["input"].encode(): e["hash"]
               for e in manifest["entries"]}
    for r in records:
        name = path_of(r)
        at = f"{where} {name!r}"
        check(os.path.exists(name), f"{at}: path does not open")
        check(r["size"] == os.stat(name).st_size, f"{at}: size {r['size']}")
        check(r["hash"] == by_hash.get(name), f"{at}: hash {r['hash']}, the manifest has {by_hash.get(name)}")
        if name == LATIN:
            check(r["path"] == "archive/2019/M\u00fcller.mxd", f"{at}: shown as {r['path']!r}")
        if name.endswith(b"broken.mxd"):
            check(r["status"] == "failed" and r["read"] is False, f"{at}: {r['status']} {r['read']}")
            check(r["class"] == "not a WinMAX drawing", f"{at}: class {r['class']!r}")
            check(r["reason"].startswith("not a WinMAX drawing (unknown bytes) (reader: "), f"{at}: {r['reason']!r}")
            for key in ("items", "counts", "extent_mm", "layers"):
                check(r[key] is None, f"{at}: {key} {r[key]!r}, not null")
            check([o["in_place"] for o in r["outputs"]] == [False, False], f"{at}: outputs {r['outputs']}")
            continue
        check(r["status"] in ("ok", "up to date") and r["read"] is True, f"{at}: {r['status']} {r['read']}")
        check(r["class"] is None and r["reason"] is None, f"{at}: class {r['class']!r}, reason {r['reason']!r}")
        items, counts, layers = summary_of(name)
        check(r["items"] == items and r["counts"] == counts, f"{at}: {r['items']} {r['counts']}, summary {counts}")
        check(r["layers"] == layers, f"{at}: layers {r['layers']}, summary {layers}")
        check([(f["name"], f["kind"]) for f in r["failed_items"]] == [("wx55", "curve")],
              f"{at}: failed items {r['failed_items']}")
        formats = [o["format"] for o in r["outputs"]]
        check(formats == ["dxf", "pdf"], f"{at}: formats {formats}")
        for o in r["outputs"]:
            target = path_of(o)
            check(o["in_place"] and os.path.isfile(target), f"{at}: output {target!r} not there")
            check(target.startswith(out.encode() + b"/"), f"{at}: output {target!r} outside {out}")
        dxf, pdf = r["outputs"]
        check(dxf["sheet"] is None, f"{at}: the DXF has a sheet {dxf['sheet']}")
        sheet, e = pdf["sheet"], r["extent_mm"]
        check(sheet is not None and sheet["paper"] == "fit" and sheet["scale"] == "1:1", f"{at}: sheet {sheet}")
        width, height = e["max_x"] - e["min_x"], e["max_y"] - e["min_y"]
        page = page_mm(path_of(pdf)) or (sheet["width_mm"], sheet["height_mm"])
        check(abs(page[0] - width - 2 * FIT_MARGIN_MM) < 0.05 and abs(page[1] - height - 2 * FIT_MARGIN_MM) < 0.05,
              f"{at}: extent {width} x {height} mm, the fit page {page}")
        if r["status"] == "ok":
            texts = [m["text"] for m in r["messages"]]
            check(texts == ["Unsupported figure type (HATCHLINE)\n"], f"{at}: messages {texts}")
            check(all(set(m) == {"channel", "text", "item"} for m in r["messages"]), f"{at}: {r['messages']}")
        else:
            check(r["messages"] is None, f"{at}: an input not read again has messages {r['messages']}")


def manifest_of(out):
    with open(os.path.join(out, ".mxdimport-manifest"), encoding="utf-8") as f:
        return json.load(f)


def batch(out, report, *more):
    began = datetime.datetime.now(datetime.timezone.utc)
    done = run("-d", out, "--format", "dxf,pdf", "--quiet", "--report", report, *more, "archive", cwd=work)
    return done, began, datetime.datetime.now(datetime.timezone.utc)


shutil.rmtree(work, ignore_errors=True)
os.makedirs(os.path.join(work, "archive", "2019"))
os.chdir(work)
for name in INPUTS[:2]:
    shutil.copyfile(sample, name)
with open(INPUTS[2], "wb") as f:
    f.write(bytes(range(256)) * 2)

# json
done, began, ended = batch("out-json", "r.json")
check(done.returncode == 1, f"json: exit {done.returncode}, {done.stderr!r}")
with open("r.json", encoding="utf-8") as f:
    report = json.load(f)
check_run("json", report, {"-d": "out-json", "--format": "dxf,pdf", "--quiet": True, "--report": "r.json"},
          began, ended)
check_inputs("json", report["inputs"], "out-json", manifest_of("out-json"))
check([r["index"] for r in report["inputs"]] == [0, 1, 2], "json: indexes")
totals = report["totals"]
check(totals["inputs"] == 3 and totals["ok"] == 2 and totals["failed"] == 1, f"json: totals {totals}")

# jsonl, named by --report-format
done, began, ended = batch("out-jsonl", "nightly.log", "--report-format", "jsonl")
with open("nightly.log", encoding="utf-8") as f:
    lines = [json.loads(line) for line in f]
check([line["record"] for line in lines] == ["run", "input", "input", "input", "end"],
      f"jsonl: records {[line['record'] for line in lines]}")
check(sorted(line["index"] for line in lines[1:-1]) == [0, 1, 2], "jsonl: an input line for each index")
check_run("jsonl", dict(lines[0], ended=lines[-1]["ended"]),
          {"-d": "out-jsonl", "--format": "dxf,pdf", "--quiet": True, "--report": "nightly.log",
           "--report-format": "jsonl"}, began, ended)
check_inputs("jsonl", lines[1:-1], "out-jsonl", manifest_of("out-jsonl"))
closing = lines[-1]["totals"]
check((closing["inputs"], closing["ok"], closing["failed"]) == (3, 2, 1), f"jsonl: totals {closing}")
for line in lines[1:-1]:
    same = {k: v for k, v in line.items() if k not in ("record", "seconds", "outputs")}
    wanted = {k: v for k, v in report["inputs"][line["index"]].items() if k not in ("seconds", "outputs")}
    check(same == wanted, f"jsonl: the record of {line['path']!r} is not the JSON report's")

# csv
done, began, ended = batch("out-csv", "r.csv")
with open("r.csv", newline="", encoding="utf-8") as f:
    raw = f.read()
check(raw.count("\r\n") == 4 and "\n" not in raw.replace("\r\n", ""), "csv: CRLF line ends")
rows = list(csv.DictReader(io.StringIO(raw)))
# The man page lists them in an example broken over lines that end with a comma.
with open(man_page, encoding="utf-8") as f:
    page = f.read()
listed = re.search(r"^index,path,(?:.*,\n)*.*$", page, re.M)
documented = listed[0].replace(",\n", ",").split(",") if listed else None
with open("r.csv", newline="", encoding="utf-8") as f:
    header = next(csv.reader(f))
check(header == documented, f"csv: header {header}, the man page lists {documented}")
check(len(rows) == 3, f"csv: {len(rows)} rows")
records = []
for row in rows:
    r = {"path": row["path"], "path_bytes": row["path_bytes"] or None}
    for key in ("size", "index", "items"):
        r[key] = int(row[key]) if row[key] else None
    r["hash"] = row["hash"] or None
    r["status"], r["class"], r["reason"] = row["status"], row["class"] or None, row["reason"] or None
    r["read"] = {"true": True, "false": False}[row["read"]]
    r["counts"] = ({k: int(row[k]) for k in ("curves", "texts", "compounds", "lines", "circles", "arcs", "polylines")}
                   if row["curves"] else None)
    r["extent_mm"] = {k: float(row[k]) for k in ("min_x", "min_y", "max_x", "max_y")} if row["min_x"] else None
    for key in ("failed_items", "layers", "outputs", "messages"):
        r[key] = json.loads(row[key]) if row[key] else None
    if r["read"]:
        check(int(row["failed"]) == len(r["failed_items"]), f"csv: failed {row['failed']}")
    options = json.loads(row["options"])
    check_run("csv", dict(row, options=options, operands=json.loads(row["operands"])),
              {"-d": "out-csv", "--format": "dxf,pdf", "--quiet": True, "--report": "r.csv"}, began, ended)
    records.append(r)
check(len({(row["started"], row["ended"], row["version"]) for row in rows}) == 1, "csv: one run on every row")
check_inputs("csv", records, "out-csv", manifest_of("out-csv"))

# --report -: the report on standard output, the result lines on standard error.
for form, parse in (("json", lambda out: json.loads(out)["inputs"]),
                    ("jsonl", lambda out: [json.loads(line) for line in out.splitlines()][1:-1])):
    done = run("-d", "out-stdout-" + form, "--format", "dxf,pdf", "--quiet", "--report", "-", "--report-format", form,
               "archive")
    check(not os.path.exists("-"), f"stdout {form}: a file named -")
    try:
        records = parse(done.stdout.decode())
    except ValueError as e:
        records = []
        check(False, f"stdout {form}: standard output is no {form}: {e}: {done.stdout[:200]!r}")
    check(len(records) == 3, f"stdout {form}: {len(records)} inputs")
    err = done.stderr.decode(errors="replace")
    check("archive/2019/a plate.mxd: ok" in err and "3 inputs: 2 ok, 1 failed" in err,
          f"stdout {form}: the result lines are not on standard error: {err!r}")

# --update: the up-to-date inputs with the figures of the run that wrote them.
first = {path_of(r): r for r in report["inputs"]}
for manifest_format in (2, 1):
    if manifest_format == 1:
        # As the first format had it: no counts, layers, extent or sheets.
        m = manifest_of("out-json")
        m["version"] = 1
        for e in m["entries"]:
            for key in ("counts", "layers", "extent"):
                del e[key]
            for o in e["outputs"]:
                del o["sheet"]
        with open("out-json/.mxdimport-manifest", "w", encoding="utf-8") as f:
            json.dump(m, f)
    done, began, ended = batch("out-json", "again.jsonl", "--update")
    where = f"update from version {manifest_format}"
    check(done.returncode == 0, f"{where}: exit {done.returncode}, {done.stderr!r}")
    check(b"taken as absent" not in done.stderr, f"{where}: {done.stderr!r}")
    with open("again.jsonl", encoding="utf-8") as f:
        again = [json.loads(line) for line in f][1:-1]
    for r in again:
        name, before = path_of(r), first[path_of(r)]
        at = f"{where} {name!r}"
        if name.endswith(b"broken.mxd"):
            check(r["status"] == "still broken" and r["reason"] == before["reason"], f"{at}: {r['status']}")
            check(r["class"] == before["class"], f"{at}: class {r['class']!r}")
            continue
        check(r["status"] == "up to date", f"{at}: {r['status']}")
        check(r["items"] == before["items"] and r["failed_items"] == before["failed_items"], f"{at}: {r['items']}")
        check(r["messages"] is None, f"{at}: messages {r['messages']}")
        for key in ("counts", "extent_mm", "layers"):
            wanted = before[key] if manifest_format == 2 else None
            check(r[key] == wanted, f"{at}: {key} {r[key]}, not {wanted}")
        sheets = [o["sheet"] for o in r["outputs"]]
        wanted = [o["sheet"] for o in before["outputs"]] if manifest_format == 2 else [None, None]
        check(sheets == wanted, f"{at}: sheets {sheets}, not {wanted}")

# --contours: each input read in this run has its contour report, as the
# JSON model has it without the pieces of each contour, in each format.
model_run = subprocess.run([mxdimport, "--quiet", "--contours", "-o", "-", sample], capture_output=True)
check(model_run.returncode == 0, f"contours: the JSON model: {model_run.stderr!r}")
wanted = json.loads(model_run.stdout)["contours"]
for layer in wanted["layers"]:
    for contour in layer["closed"] + layer["open"]:
        del contour["pieces"]
for form in ("json", "jsonl", "csv"):
    report_name = "contours." + form
    done = run("-d", "out-contours-" + form, "--format", "dxf,pdf", "--quiet", "--contours", "--report", report_name,
               "archive", cwd=work)
    with open(report_name, newline="", encoding="utf-8") as f:
        if form == "json":
            records = json.load(f)["inputs"]
        elif form == "jsonl":
            records = [json.loads(line) for line in f][1:-1]
        else:
            records = [dict(row, contours=json.loads(row["contours"]) if row["contours"] else None,
                            path_bytes=row["path_bytes"] or None) for row in csv.DictReader(f)]
    check(len(records) == 3, f"contours {form}: {len(records)} inputs")
    for r in records:
        at = f"contours {form} {path_of(r)!r}"
        if path_of(r).endswith(b"broken.mxd"):
            check(r.get("contours") is None, f"{at}: a file not read has contours {r.get('contours')}")
        else:
            check(r.get("contours") == wanted, f"{at}: contours {r.get('contours')}, the model's {wanted}")
# Without --contours, the JSON has no contours.
check(all("contours" not in r for r in report["inputs"]), "json: contours without --contours")

finish()
