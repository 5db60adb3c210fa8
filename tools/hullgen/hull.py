"""Convex polytopes with an exact vertex count, inscribed in a convex shape.

A shape is described by primitives with a support function.  The polytope
starts from a few support points and grows greedily: each step adds the
support point in the direction of the face that lies furthest inside the
shape.  Every support point of a strictly convex primitive is an exposed
point of the shape, so every added point stays a vertex and the vertex count
grows by exactly one per step.
"""
import struct

import numpy as np


# ---------------------------------------------------------------- primitives
class Ball:
    """A ball (radius may be 0: a point)."""

    def __init__(self, centre, radius, inflate=True, required=True):
        self.c = np.asarray(centre, float)
        self.r = float(radius)
        self.inflate = inflate
        self.required = required

    def support(self, dirs, delta):
        r = self.r + (delta if self.inflate else 0.0)
        h = dirs @ self.c + r
        pts = self.c[None, :] + r * dirs
        return h, pts

    def required_height(self, dirs):
        return dirs @ self.c + self.r


class Ring:
    """A circle of radius R about an axis, swept by a ball of radius rho."""

    def __init__(self, centre, axis, radius, rho, inflate=True, required=True):
        self.c = np.asarray(centre, float)
        a = np.asarray(axis, float)
        self.a = a / np.linalg.norm(a)
        self.R = float(radius)
        self.rho = float(rho)
        self.inflate = inflate
        self.required = required

    def _perp(self, dirs):
        p = dirs - np.outer(dirs @ self.a, self.a)
        n = np.linalg.norm(p, axis=1)
        u = np.zeros_like(p)
        ok = n > 1e-12
        u[ok] = p[ok] / n[ok, None]
        return u, n

    def support(self, dirs, delta):
        rho = self.rho + (delta if self.inflate else 0.0)
        u, n = self._perp(dirs)
        h = dirs @ self.c + self.R * n + rho
        pts = self.c[None, :] + self.R * u + rho * dirs
        return h, pts

    def required_height(self, dirs):
        _, n = self._perp(dirs)
        return dirs @ self.c + self.R * n + self.rho


class Cloud:
    """A set of points (a reference mesh) swept by a ball of radius rho.

    With `upper` the ball is only its upper half, so the shape never reaches
    below the lowest point (a base standing on its mounting plane).
    """

    def __init__(self, points, rho=0.0, inflate=True, required=True, upper=False):
        self.p = np.asarray(points, float)
        self.rho = float(rho)
        self.inflate = inflate
        self.required = required
        self.upper = upper

    def _offset(self, dirs, rho):
        if not self.upper:
            return rho * dirs, rho * np.ones(len(dirs))
        off = dirs.copy()
        down = off[:, 2] < 0
        off[down, 2] = 0.0
        n = np.linalg.norm(off, axis=1)
        ok = n > 1e-12
        off[ok] /= n[ok, None]
        return rho * off, rho * np.einsum("ij,ij->i", off, dirs)

    def support(self, dirs, delta):
        rho = self.rho + (delta if self.inflate else 0.0)
        d = dirs @ self.p.T
        i = np.argmax(d, axis=1)
        off, h_off = self._offset(dirs, rho)
        h = d[np.arange(len(dirs)), i] + h_off
        pts = self.p[i] + off
        return h, pts

    def required_height(self, dirs):
        return np.max(dirs @ self.p.T, axis=1) + self._offset(dirs, self.rho)[1]


def cylinder(p0, p1, radius, rho=0.008, **kw):
    """A cylinder from p0 to p1 with edges rounded by rho."""
    p0 = np.asarray(p0, float)
    p1 = np.asarray(p1, float)
    a = p1 - p0
    length = np.linalg.norm(a)
    a = a / length
    rho = min(rho, radius * 0.5, length * 0.5) if length > 0 else min(rho, radius * 0.5)
    return [Ring(p0 + rho * a, a, radius - rho, rho, **kw),
            Ring(p1 - rho * a, a, radius - rho, rho, **kw)]


def read_stl(path):
    """Vertices of a binary STL file."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<I", data, 80)[0]
    arr = np.frombuffer(data, dtype=np.uint8, count=count * 50, offset=84)
    arr = arr.reshape(count, 50)[:, 12:48].copy().view("<f4").reshape(count * 3, 3)
    return np.unique(arr.astype(float), axis=0)


# ---------------------------------------------------------------- the hull
class Hull:
    """An incremental convex hull: triangles counter-clockwise from outside."""

    def __init__(self, points):
        self.points = [np.asarray(p, float) for p in points[:4]]
        a, b, c, d = self.points
        if np.dot(np.cross(b - a, c - a), d - a) > 0:
            faces = [(0, 2, 1), (0, 1, 3), (1, 2, 3), (2, 0, 3)]
        else:
            faces = [(0, 1, 2), (0, 3, 1), (1, 3, 2), (2, 3, 0)]
        self.faces = faces
        for p in points[4:]:
            self.add(p)

    def normals(self):
        P = np.array(self.points)
        F = np.array(self.faces)
        n = np.cross(P[F[:, 1]] - P[F[:, 0]], P[F[:, 2]] - P[F[:, 0]])
        n /= np.linalg.norm(n, axis=1)[:, None]
        h = np.einsum("ij,ij->i", n, P[F[:, 0]])
        return n, h

    def add(self, p, eps=1e-10):
        """Adds p; returns False (and changes nothing) when p is not outside."""
        p = np.asarray(p, float)
        n, h = self.normals()
        visible = (n @ p - h) > eps
        if not visible.any():
            return False
        k = len(self.points)
        edges = set()
        for f, vis in zip(self.faces, visible):
            if vis:
                edges.update({(f[0], f[1]), (f[1], f[2]), (f[2], f[0])})
        horizon = [e for e in edges if (e[1], e[0]) not in edges]
        kept = [f for f, vis in zip(self.faces, visible) if not vis]
        self.points.append(p)
        self.faces = kept + [(e[0], e[1], k) for e in horizon]
        return True

    def used(self):
        return sorted({i for f in self.faces for i in f})


def support(prims, dirs, delta):
    H = []
    Pts = []
    for pr in prims:
        h, pts = pr.support(dirs, delta)
        H.append(h)
        Pts.append(pts)
    H = np.array(H)
    i = np.argmax(H, axis=0)
    cols = np.arange(len(dirs))
    return H[i, cols], np.array(Pts)[i, cols]


def required_height(prims, dirs):
    return np.max([pr.required_height(dirs) for pr in prims if pr.required], axis=0)


def grow(prims, count, delta, pinned=()):
    """A polytope of exactly `count` vertices inscribed in the (inflated) shape."""
    seeds = [np.asarray(p, float) for p in pinned]
    rng = np.random.default_rng(7)
    dirs = np.array([[1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0], [0, 0, 1], [0, 0, -1]], float)
    dirs = dirs + rng.normal(scale=1e-3, size=dirs.shape)
    dirs /= np.linalg.norm(dirs, axis=1)[:, None]
    _, pts = support(prims, dirs, delta)
    seeds += list(pts)
    # Initial tetrahedron: the four seeds of largest volume.
    S = np.array(seeds)
    i0 = 0
    i1 = int(np.argmax(np.linalg.norm(S - S[i0], axis=1)))
    line = S[i1] - S[i0]
    d2 = np.linalg.norm(np.cross(S - S[i0], line), axis=1)
    i2 = int(np.argmax(d2))
    nrm = np.cross(S[i1] - S[i0], S[i2] - S[i0])
    i3 = int(np.argmax(np.abs((S - S[i0]) @ nrm)))
    order = [i0, i1, i2, i3] + [i for i in range(len(S)) if i not in (i0, i1, i2, i3)]
    hull = Hull([S[i] for i in order[:4]])
    for i in order[4:]:
        hull.add(S[i])
    if len(hull.used()) != len(hull.points):
        raise RuntimeError("a seed point is not a vertex")
    while len(hull.points) < count:
        n, h = hull.normals()
        hs, pts = support(prims, n, delta)
        gap = hs - h
        j = int(np.argmax(gap))
        if gap[j] <= 1e-9 or not hull.add(pts[j]):
            raise RuntimeError("shape exhausted before reaching the vertex count")
        if len(hull.used()) != len(hull.points):
            raise RuntimeError("a vertex was swallowed")
    return hull


def deficit(hull, prims):
    n, h = hull.normals()
    return float(np.max(required_height(prims, n) - h))


def build(prims, count, pinned=(), delta=0.0, tol=4e-5):
    """Inflates the shape until the polytope encloses every required primitive."""
    for _ in range(60):
        hull = grow(prims, count, delta, pinned)
        d = deficit(hull, prims)
        if d <= tol:
            return hull, delta
        delta += d * 1.05 + 1e-6
    raise RuntimeError("inflation does not converge")
