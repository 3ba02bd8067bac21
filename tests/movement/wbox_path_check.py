#!/usr/bin/env python3
"""Checks a walk path against the floor of a walk-box file, apart from the engine.

  wbox_path_check.py SECTION PATH

SECTION is the unscrambled section of the walk boxes; PATH holds the path's points
in walking order, one "x z" line a point (the floor lies in x/z). Prints

  inside 0|1     every segment lies in the walkable area (its enabled triangles
                 in x/z, grown by 1e-5)
  length L       the path's length
  geodesic G     the shortest way between its ends inside the area

The geodesic is the shortest path over the visibility graph of the ends and the
area's corners."""
import itertools
import math
import os
import sys

import networkx
from shapely.geometry import LineString, Point, Polygon
from shapely.ops import unary_union

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wbox_file import read_section  # noqa: E402

DISABLED = 0x20
SLACK = 1e-5


def area_of(boxes):
    positions = [v["pos"] for v in boxes["verts"]]
    return unary_union([Polygon([(positions[v][0], positions[v][2]) for v in t["verts"]])
                        for t in boxes["tris"] if not t["flags"] & DISABLED])


def geodesic(area, start, end):
    grown = area.buffer(SLACK)
    rings = [area.exterior] + list(area.interiors) if area.geom_type == "Polygon" else []
    points = [start, end] + [c for ring in rings for c in ring.coords[:-1]]
    graph = networkx.Graph()
    graph.add_nodes_from(range(len(points)))
    for a, b in itertools.combinations(range(len(points)), 2):
        if LineString([points[a], points[b]]).within(grown):
            graph.add_edge(a, b, weight=math.dist(points[a], points[b]))
    return networkx.shortest_path_length(graph, 0, 1, weight="weight")


def main():
    boxes = read_section(open(sys.argv[1], "rb").read())
    points = [tuple(float(v) for v in line.split()) for line in open(sys.argv[2]) if line.strip()]
    area = area_of(boxes)
    grown = area.buffer(SLACK)
    inside = all(LineString([a, b]).within(grown) if a != b else grown.contains(Point(a))
                 for a, b in zip(points, points[1:]))
    print("inside", int(inside))
    print("length", "%.6f" % sum(math.dist(a, b) for a, b in zip(points, points[1:])))
    print("geodesic", "%.6f" % geodesic(area, points[0], points[-1]))


if __name__ == "__main__":
    try:
        main()
    except (ValueError, IndexError, OSError, networkx.NetworkXException) as e:
        print("wbox_path_check: %s" % e, file=sys.stderr)
        sys.exit(1)
