"""Turns a hull into a vertex table and a 1-based triangle table and checks them."""
from collections import Counter

import numpy as np


def order(hull, first_vertex=None, first_triangle=None):
    """Vertex and triangle tables, honouring a given first vertex and first triangle.

    first_vertex: the point that must become vertex 1 (it must be a hull vertex).
    first_triangle: three 1-based numbers that the first triangle must carry.
    """
    pts = np.array(hull.points)
    faces = [tuple(f) for f in hull.faces]
    V = len(pts)
    label = {}
    if first_vertex is not None:
        i = int(np.argmin(np.linalg.norm(pts - np.asarray(first_vertex), axis=1)))
        label[i] = 1
    first_face = None
    if first_triangle is not None:
        # The largest face that avoids vertex 1 takes the given numbers, in its own
        # counter-clockwise order; a first triangle that names vertex 1 takes the
        # largest face around it, turned so that vertex 1 stands where it is named.
        areas = [np.linalg.norm(np.cross(pts[f[1]] - pts[f[0]], pts[f[2]] - pts[f[0]])) for f in faces]
        one = [i for i, n in label.items() if n == 1]
        for k in np.argsort(areas)[::-1]:
            if 1 in first_triangle and set(faces[k]) & set(one):
                f = faces[k]
                shift = (f.index(one[0]) - list(first_triangle).index(1)) % 3
                first_face = f
                numbered = f[shift:] + f[:shift]
                break
            if 1 not in first_triangle and not set(faces[k]) & set(label):
                first_face = faces[k]
                numbered = first_face
                break
        for i, number in zip(numbered, first_triangle):
            label[i] = number
    free = iter(n for n in range(1, V + 1) if n not in label.values())
    for i in range(V):
        if i not in label:
            label[i] = next(free)
    vertices = np.zeros((V, 3))
    for i, n in label.items():
        vertices[n - 1] = pts[i]
    triangles = []
    for f in faces:
        if f == first_face:
            triangles.insert(0, tuple(label[i] for i in numbered))
            continue
        t = [label[i] for i in f]
        k = t.index(min(t))
        triangles.append(tuple(t[k:] + t[:k]))
    if first_face is not None:
        rest = sorted(triangles[1:])
        triangles = [triangles[0]] + rest
    else:
        triangles.sort()
    return vertices.astype(np.float32), triangles


def check(vertices, triangles, convex_tol=1e-6):
    """The invariants of every table; raises on the first one broken."""
    V = len(vertices)
    T = len(triangles)
    assert T == 2 * V - 4, (V, T)
    used = {i for t in triangles for i in t}
    assert used == set(range(1, V + 1)), "unused or out-of-range vertex"
    edges = Counter()
    for a, b, c in triangles:
        assert len({a, b, c}) == 3
        for e in ((a, b), (b, c), (c, a)):
            edges[e] += 1
    for (a, b), k in edges.items():
        assert k == 1 and edges.get((b, a)) == 1, "edge not shared by two opposite triangles"
    P = vertices.astype(float)
    centre = P.mean(axis=0)
    for a, b, c in triangles:
        p0, p1, p2 = P[a - 1], P[b - 1], P[c - 1]
        n = np.cross(p1 - p0, p2 - p0)
        n /= np.linalg.norm(n)
        assert n @ (p0 - centre) > 0, "triangle not counter-clockwise from outside"
        assert np.max((P - p0) @ n) <= convex_tol, "not convex"
