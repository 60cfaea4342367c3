#!/usr/bin/env python3
"""netimport on generated layers: a square grid of pipes (every node joined to its right and
upper neighbour, 100 m apart, each pipe drawn with one interior vertex) in UTM zone 37N as a
GeoPackage, one supply point at a corner, consumers at every tenth node. Gives the wall time
and the peak memory of each import (GNU time's -v).

Usage: bench/import_layers.py NETIMPORT [PIPES ...]   (default 10000 100000)
Needs python3-gdal (Debian's /usr/bin/python3) and /usr/bin/time."""
import math
import os
import re
import subprocess
import sys
import tempfile

from osgeo import ogr, osr


def grid_side(pipes):
    # A k x k grid of nodes holds 2 k (k - 1) pipes: the first at least as many as asked.
    k = 2
    while 2 * k * (k - 1) < pipes:
        k += 1
    return k


def write_layers(folder, pipes):
    k = grid_side(pipes)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32637)
    driver = ogr.GetDriverByName("GPKG")
    data = driver.CreateDataSource(os.path.join(folder, "town.gpkg"))
    layer = data.CreateLayer("pipes", srs, ogr.wkbLineString)
    points = data.CreateLayer("sources", srs, ogr.wkbPoint)
    for name in ("pressure", "limit"):
        points.CreateField(ogr.FieldDefn(name, ogr.OFTReal))
    consumers = data.CreateLayer("consumers", srs, ogr.wkbPoint)
    consumers.CreateField(ogr.FieldDefn("load", ogr.OFTReal))
    layer.StartTransaction()
    written = 0
    for i in range(k):
        for j in range(k):
            x, y = 500000 + 100 * i, 6200000 + 100 * j
            for dx, dy in ((1, 0), (0, 1)):
                if i + dx >= k or j + dy >= k:
                    continue
                line = ogr.Geometry(ogr.wkbLineString)
                line.AddPoint_2D(x, y)
                line.AddPoint_2D(x + 50 * dx + 3 * dy, y + 50 * dy + 3 * dx)
                line.AddPoint_2D(x + 100 * dx, y + 100 * dy)
                f = ogr.Feature(layer.GetLayerDefn())
                f.SetGeometry(line)
                layer.CreateFeature(f)
                written += 1
    layer.CommitTransaction()
    f = ogr.Feature(points.GetLayerDefn())
    f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (500000 6200000)"))
    f["pressure"], f["limit"] = 300, 1e6
    points.CreateFeature(f)
    consumers.StartTransaction()
    for n in range(10, k * k, 10):
        i, j = divmod(n, k)
        f = ogr.Feature(consumers.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (500000 + 100 * i,
                                                                  6200000 + 100 * j)))
        f["load"] = 5
        consumers.CreateFeature(f)
    consumers.CommitTransaction()
    data = None
    return written


def main():
    netimport = os.path.abspath(sys.argv[1])
    sizes = [int(a) for a in sys.argv[2:]] or [10000, 100000]
    for pipes in sizes:
        with tempfile.TemporaryDirectory(prefix="gasnet-import-bench-") as folder:
            written = write_layers(folder, pipes)
            town = os.path.join(folder, "town.gpkg")
            result = subprocess.run(
                ["/usr/bin/time", "-v", netimport, town, "--layer", "pipes", "--sources",
                 town + ":sources", "--consumers", town + ":consumers", "--pipes",
                 "57x3,76x3,89x3,108x4,133x4,159x4.5,219x6", "--min-pressure", "150", "-o",
                 os.path.join(folder, "town.dat")], capture_output=True, text=True)
            if result.returncode != 0:
                print(result.stdout, result.stderr, file=sys.stderr)
                return 1
            wall = re.search(r"Elapsed \(wall clock\) time.*: (\S+)", result.stderr).group(1)
            peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)",
                                 result.stderr).group(1))
            size = os.path.getsize(os.path.join(folder, "town.dat"))
            print("%7d pipes: %s wall, peak %.1f MB, data file %.1f MB" %
                  (written, wall, peak / 1024, size / 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
