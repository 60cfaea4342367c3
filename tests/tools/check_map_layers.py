#!/usr/bin/env python3
"""netimport and netcalc's map layers on a town quarter drawn here in UTM zone 37N
(EPSG:32637): the GeoJSON turned into a GeoPackage, a Shapefile and a DXF by ogr2ogr must
give the same data file (the one worked out by hand below); netcalc designs it; its GeoJSON
(transformed back from WGS 84) and GeoPackage, read with GDAL's Python bindings, hold the
JSON results' values at the layer's node positions. Then a table of bad layers, each refused
with its message and nothing written.

Usage: check_map_layers.py NETIMPORT NETCALC. Exit 77 when GDAL's Python bindings or
ogr2ogr are missing (tools/install-deps.sh installs python3-gdal and gdal-bin)."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

try:
    from osgeo import ogr, osr
except ImportError:
    # Debian's bindings belong to Debian's Python, which another python3 on the path is not.
    if os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    print("SKIPPED: python3-gdal is missing", file=sys.stderr)
    sys.exit(77)
if not shutil.which("ogr2ogr"):
    print("SKIPPED: ogr2ogr (gdal-bin) is missing", file=sys.stderr)
    sys.exit(77)
ogr.UseExceptions()

NETIMPORT, NETCALC = (os.path.abspath(p) for p in sys.argv[1:3])
X0, Y0 = 500000.0, 6200000.0
CRS = {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32637"}}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def at(x, y):
    return [X0 + x, Y0 + y]


def collection(features, crs=CRS):
    doc = {"type": "FeatureCollection", "features": features}
    if crs:
        doc["crs"] = crs
    return doc


def feature(fid, geometry, **properties):
    return {"type": "Feature", "id": fid, "properties": properties, "geometry": geometry}


def line(*points):
    return {"type": "LineString", "coordinates": [at(*p) for p in points]}


def point(x, y):
    return {"type": "Point", "coordinates": at(x, y)}


# The quarter: a 2 x 1 grid of 200 m blocks with a spur, two pipes drawn with interior
# vertices. (No multi-part line: a DXF has none, ogr2ogr would make it two entities.)
#
#   4 ---- 5 ---- 6
#   |      |      | \ 7 (spur 150 m up from 6)
#   1 ---- 2 ---- 3
PIPES = [
    line((0, 0), (200, 0)),
    line((200, 0), (300, 0), (400, 0)),
    line((0, 0), (0, 200)),
    line((200, 0), (200, 120), (200, 200)),
    line((400, 0), (400, 200)),
    line((0, 200), (200, 200)),
    line((200, 200), (400, 200)),
    line((400, 200), (400, 350)),
]
# The sections as worked out from the drawing: nodes numbered in the order the ends are met
# (1 (0,0), 2 (200,0), 3 (400,0), 4 (0,200), 5 (200,200), 6 (400,200), 7 (400,350)), lengths
# in whole metres, sizes chosen by the design (0, flag 0).
SECTIONS = [(1, 2, 200), (2, 3, 200), (1, 4, 200), (2, 5, 200), (3, 6, 200), (4, 5, 200),
            (5, 6, 200), (6, 7, 150)]
NODES = {1: (0, 0), 2: (200, 0), 3: (400, 0), 4: (0, 200), 5: (200, 200), 6: (400, 200),
         7: (400, 350)}
# The supply point 0.04 m off node 1 (within the 0.1 m tolerance); consumers at 3, 5, 7.
SOURCES = [feature(1, point(0.04, 0), pressure=300, limit=800)]
CONSUMERS = [feature(1, point(400, 0), load=40), feature(2, point(200, 200), load=30),
             feature(3, point(400, 350), load=25)]
PIPE_SIZES = "57x3,76x3,89x3,108x4,133x4,159x4.5"


def expected_data_file():
    """The file netin writes for these values (blank-led header fields, numbers each with a
    sign place and a blank after it, CR LF)."""
    lines = [" Горгаз", " ", " ", " Квартал 1", "н/д", " 1 ", " ",
             " 8  0  .73  .0000145  1.1  150  1  3  1  6 "]
    lines += [" %d  %d  0  %d  0  0 " % s for s in SECTIONS]
    lines += [" 1  300  800 ", " 3  40 ", " 5  30 ", " 7  25 "]
    lines += [" 57  3 ", " 76  3 ", " 89  3 ", " 108  4 ", " 133  4 ", " 159  4.5 "]
    return "".join(l + "\r\n" for l in lines).encode("cp866")


def write_json(path, doc):
    with open(path, "w") as f:
        json.dump(doc, f)


def run(args, cwd):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True)


def netimport(cwd, source, name, *extra):
    return run([NETIMPORT, source, "-o", name, "--sources", "sources.geojson", "--consumers",
                "consumers.geojson", "--pipes", PIPE_SIZES, "--min-pressure", "150",
                "--customer", "Горгаз", "--object-name", "Квартал 1", *extra], cwd)


def node_lines(xy_text):
    return [l for l in xy_text.splitlines() if not l.startswith("crs ")]


def formats_give_one_file(work):
    write_json(os.path.join(work, "pipes.geojson"),
               collection([feature(k + 1, g) for k, g in enumerate(PIPES)]))
    write_json(os.path.join(work, "sources.geojson"), collection(SOURCES))
    write_json(os.path.join(work, "consumers.geojson"), collection(CONSUMERS))
    for target, driver in (("pipes.gpkg", "GPKG"), ("pipes.shp", "ESRI Shapefile"),
                           ("pipes.dxf", "DXF")):
        subprocess.run(["ogr2ogr", "-f", driver, target, "pipes.geojson"], cwd=work, check=True)
    subprocess.run(["ogr2ogr", "-t_srs", "EPSG:4326", "pipes4326.geojson", "pipes.geojson"],
                   cwd=work, check=True)
    expected = expected_data_file()
    reference_xy = None
    for source, extra in (("pipes.geojson", []), ("pipes.gpkg", []), ("pipes.shp", []),
                          ("pipes.dxf", []), ("pipes4326.geojson", ["--to-crs", "EPSG:32637"])):
        name = "from_" + source.replace(".", "_")
        result = netimport(work, source, name, *extra)
        check(result.returncode == 0, "%s: status %d: %s" % (source, result.returncode,
                                                             result.stderr))
        if result.returncode != 0:
            continue
        with open(os.path.join(work, name + ".dat"), "rb") as f:
            check(f.read() == expected, "%s: the data file differs from the worked one" % source)
        with open(os.path.join(work, name + ".xy")) as f:
            xy = f.read()
        if source == "pipes.geojson":
            reference_xy = xy
            check(xy.startswith("crs EPSG:32637\n"), "the side file names no EPSG:32637")
            check(node_lines(xy) == ["%d %s %s" % (n, fixed(X0 + x), fixed(Y0 + y))
                                     for n, (x, y) in NODES.items()],
                  "the side file's node positions: %r" % xy)
        elif source != "pipes4326.geojson":
            # The DXF carries no coordinate system; its positions are the same.
            check(node_lines(xy) == node_lines(reference_xy), "%s: other node positions" % source)
        check("Узлов: 7, участков: 8, концов притянуто: 0, тупиков: 1" in result.stdout,
              "%s: summary %r" % (source, result.stdout))
        check("Общая длина: 1550 м, нагрузка: 95 м3/ч" in result.stdout,
              "%s: summary totals %r" % (source, result.stdout))


def skipped_and_usage(work):
    # A point among the lines is skipped and counted; the data file stays the same.
    write_json(os.path.join(work, "mixed.geojson"),
               collection([feature(k + 1, g) for k, g in enumerate(PIPES)] +
                          [feature(9, point(50, 50))]))
    result = netimport(work, "mixed.geojson", "mixed")
    check(result.returncode == 0 and "Прочитано объектов: 9, пропущено (не линии): 1" in
          result.stdout, "a point among the lines: %d %r" % (result.returncode, result.stdout))
    if result.returncode == 0:
        with open(os.path.join(work, "mixed.dat"), "rb") as f:
            check(f.read() == expected_data_file(), "a point among the lines changed the file")
    version = run([NETIMPORT, "-V"], work)
    check(version.returncode == 0 and version.stdout == "netimport 1.3\n", "netimport -V")
    help_text = run([NETIMPORT, "--help"], work)
    check(help_text.returncode == 0 and "--split-at-junctions" in help_text.stdout and
          "Windows" in help_text.stdout, "netimport --help")
    for args in ([], ["pipes.geojson"], ["pipes.geojson", "-o", "x", "--pipes", "57x3"], ["pipes.geojson", "-o"], ["--colour", "a", "-o", "b"],
                 ["a.geojson", "b.geojson", "-o", "c"], ["pipes.geojson", "-o", "x", "--snap",
                                                          "near"]):
        result = run([NETIMPORT] + args, work)
        expected = "укажите --diameter" if "--pipes" in args else "Вызов: netimport"
        check(result.returncode == 2 and expected in result.stderr,
              "usage %r: %d %r" % (args, result.returncode, result.stderr))


def fixed(v):
    text = "%.6f" % v
    return text.rstrip("0").rstrip(".")


def float32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def round_trip(work):
    shutil.copy(os.path.join(work, "from_pipes_geojson.dat"), os.path.join(work, "q.dat"))
    shutil.copy(os.path.join(work, "from_pipes_geojson.xy"), os.path.join(work, "q.xy"))
    result = run([NETCALC, "-q", "--json", "--geojson", "--gpkg=q.gpkg", "q.dat"], work)
    check(result.returncode == 0, "netcalc: status %d: %s" % (result.returncode, result.stderr))
    with open(os.path.join(work, "q.json")) as f:
        results = json.load(f)
    check([(s["start"], s["end"], s["length_m"]) for s in results["sections"]] == SECTIONS,
          "the design's sections are not the layer's")
    with open(os.path.join(work, "q.out"), "rb") as f:
        report = f.read().decode("cp866")
    for k, (a, b, length) in enumerate(SECTIONS):
        check("%d - %d" % (a, b) in report, "the report lacks section %d - %d" % (a, b))
    rows = {s["index"]: s for s in results["sections"]}
    pressures = {n["node"]: n["pressure"] for n in results["nodes"]}
    to_utm = osr.CoordinateTransformation(wgs84(), utm())
    for path, transform in (("q.geojson", to_utm), ("q.gpkg", None)):
        data = ogr.Open(os.path.join(work, path))
        layers = [data.GetLayer(k) for k in range(data.GetLayerCount())]
        sections = [f for l in layers for f in l if f.GetGeometryRef().GetGeometryName() == "LINESTRING"]
        nodes = [f for l in layers for f in l if f.GetGeometryRef().GetGeometryName() == "POINT"]
        check(len(sections) == 8 and len(nodes) == 7, "%s: %d lines, %d points" %
              (path, len(sections), len(nodes)))
        for f in sections:
            row = rows[f["index"]]
            expected = {"start": row["start"], "end": row["end"], "length_m": row["length_m"],
                        "flow_m3h": row["flow_m3h"], "from": row["from"], "to": row["to"],
                        "pressure_from": row["pressure_from"], "pressure_to": row["pressure_to"],
                        "pipe_number": row["pipe"]["number"], "outer_mm": row["pipe"]["outer_mm"],
                        "wall_mm": row["pipe"]["wall_mm"], "flag": row["flag"]}
            for key, value in expected.items():
                got = f[key] if isinstance(value, int) else float32(f[key])
                want = value if isinstance(value, int) else float32(value)
                check(got == want, "%s section %d: %s %r, JSON %r" % (path, f["index"], key,
                                                                      f[key], value))
            g = f.GetGeometryRef()
            ends = [(g.GetX(k), g.GetY(k)) for k in range(2)]
            check_points(path, ends, [NODES[row["start"]], NODES[row["end"]]], transform)
        for f in nodes:
            n = f["node"]
            check(float32(f["pressure"]) == float32(pressures[n]),
                  "%s node %d: pressure %r" % (path, n, f["pressure"]))
            check(bool(f["lowest"]) == (n == results["lowest"]["node"]), "%s node %d: lowest"
                  % (path, n))
            check(bool(f["source"]) == (n == 1), "%s node %d: source" % (path, n))
            g = f.GetGeometryRef()
            check_points(path, [(g.GetX(), g.GetY())], [NODES[n]], transform)
    # Without the side file no map layer is written.
    os.remove(os.path.join(work, "q.xy"))
    os.remove(os.path.join(work, "q.geojson"))
    result = run([NETCALC, "-q", "--geojson", "q.dat"], work)
    check(result.returncode == 2 and "q.xy" in result.stderr and
          not os.path.exists(os.path.join(work, "q.geojson")),
          "without q.xy: status %d, %r" % (result.returncode, result.stderr))


def wgs84():
    s = osr.SpatialReference()
    s.ImportFromEPSG(4326)
    s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return s


def utm():
    s = osr.SpatialReference()
    s.ImportFromEPSG(32637)
    s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return s


def check_points(path, got, nodes, transform):
    for (x, y), (nx, ny) in zip(got, nodes):
        if transform:
            # RFC 7946: longitude and latitude near 39 E, 55.9 N.
            check(38 < x < 40 and 55 < y < 57, "%s: (%r, %r) is not lon/lat" % (path, x, y))
            x, y, _ = transform.TransformPoint(x, y)
            tolerance = 1e-3
        else:
            tolerance = 0
        check(abs(x - (X0 + nx)) <= tolerance and abs(y - (Y0 + ny)) <= tolerance,
              "%s: (%r, %r) is not at (%r, %r)" % (path, x, y, X0 + nx, Y0 + ny))


def bad_layers(work):
    good = [feature(k + 1, g) for k, g in enumerate(PIPES)]
    gap = {"type": "MultiLineString", "coordinates": [[at(200, 0), at(200, 100)],
                                                      [at(200, 101), at(200, 200)]]}
    with_diameter = [feature(k + 1, g, d=57) for k, g in enumerate(PIPES)]
    with_diameter[4]["properties"]["d"] = None
    lonlat = [feature(1, {"type": "LineString", "coordinates": [[39, 55.9], [39.01, 55.9]]})]
    cases = [
        ("gap", collection(good[:3] + [feature(4, gap)] + good[4:]), [],
         "Объект 4: части линии не соединены концами"),
        ("zero", collection(good + [feature(9, line((400, 350), (400, 350)))]), [],
         "Объект 9: трубопровод нулевой длины"),
        ("apart", collection(good + [feature(9, line((900, 0), (950, 0)))]), [],
         "Часть сети не связана с источником питания: объект 9"),
        ("nodiameter", collection(with_diameter), ["--diameter", "d", "--min-pressure", "0"],
         "Объект 5: нет значения поля 'd'"),
        ("degrees", collection(lonlat, crs=None), [],
         "в географической системе координат"),
        ("sourceoff", collection(good), ["--sources", "far.geojson"],
         "Источник питания 1: нет узла сети ближе 0.1 м"),
        ("unreadable", None, [], "Не могу открыть"),
    ]
    write_json(os.path.join(work, "far.geojson"),
               collection([feature(1, point(30, 30), pressure=300, limit=800)]))
    for name, doc, extra, message in cases:
        source = name + ".geojson"
        if doc is None:
            with open(os.path.join(work, source), "w") as f:
                f.write("this is no layer {")
        else:
            write_json(os.path.join(work, source), doc)
        result = netimport(work, source, "bad_" + name, *extra)
        check(result.returncode == 1, "%s: status %d" % (name, result.returncode))
        check(message in result.stderr, "%s: %r lacks %r" % (name, result.stderr, message))
        for ext in (".dat", ".xy"):
            check(not os.path.exists(os.path.join(work, "bad_" + name + ext)),
                  "%s: %s written" % (name, ext))
    leftovers = [f for f in os.listdir(work) if f.endswith(".tmp")]
    check(not leftovers, "temporary files left: %r" % leftovers)


def main():
    with tempfile.TemporaryDirectory(prefix="gasnet-map-layers-") as work:
        formats_give_one_file(work)
        if not failures:
            round_trip(work)
        bad_layers(work)
        skipped_and_usage(work)
    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    print("map layers: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
