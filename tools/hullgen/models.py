"""The link shapes of the catalogue models, in each link's own frame (metres).

Each link lists the primitives whose convex hull envelops the real link: the
motor housings around the joint axes, the tubes between them and, where a
maker's collision mesh is available, that mesh.  Links whose first vertex or
extents are fixed list them too.
"""
import math
import os

import numpy as np

from hull import Ball, Cloud, Ring, cylinder, read_stl
from hull import cylinder as H_cylinder

X, Y, Z = np.eye(3)
REFERENCE = os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "reference", "urdf")


def rim(centre, axis, point):
    """A circle about the axis through `point`; keeps that point a vertex."""
    c = np.asarray(centre, float)
    a = np.asarray(axis, float)
    r = np.asarray(point, float) - c
    along = r @ a
    radius = np.linalg.norm(r - along * a)
    return Ring(c + along * a, a, radius, 0.0, inflate=False, required=False)


class Link:
    def __init__(self, name, vertices, triangles, prims, first_vertex=None, first_triangle=None,
                 extents=None, seeds=(), enclose=False, on_floor=None):
        self.name = name
        self.V = vertices
        self.T = triangles
        self.prims = prims
        self.first_vertex = first_vertex
        self.first_triangle = first_triangle
        self.extents = extents  # (min xyz, max xyz)
        self.seeds = list(seeds)  # points the polytope starts from (they stay vertices)
        self.enclose = enclose  # with extents: enclose the shape first, then fit the box
        self.on_floor = on_floor  # None: a base (link 0) stands on its mounting plane z = 0


# ------------------------------------------------------------ ABB IRB 1200-5/0.9
def abb_irb1200_5_90():
    fv = {
        "base_link": ((0.10121189, 0.0940379, 0.01600013), (60, 15, 28)),
        "link_1": ((-0.09713989, -0.06855892, -0.179), (38, 42, 39)),
        "link_2": ((-0.00060411, 0.06, -0.06486879), (60, 23, 59)),
        "link_3": ((0.18618466, -0.0544107, 0.11619771), (52, 21, 53)),
        "link_4": ((0.49792823, 0.03979171, 0.01321639), (14, 72, 60)),
        "link_5": ((-0.01538372, 0.0225698, 0.04524963), (63, 22, 38)),
        "link_6": ((-1e-08, 0.00540765, -0.01856935), (65, 26, 25)),
    }
    p = {k: np.array(v[0]) for k, v in fv.items()}
    plate = [Ball((sx * p["base_link"][0], sy * p["base_link"][1], z), 0.0, inflate=False, required=False)
             for sx in (1, -1) for sy in (1, -1) for z in (0.0, p["base_link"][2])]
    shapes = {
        # Foot plate and the fixed column up to the turning part of axis 1.
        "base_link": plate + cylinder((0, 0, 0.004), (0, 0, 0.22), 0.09),
        # Turning column and the shoulder housing around axis 2.
        "link_1": [rim((0, 0, 0), Z, p["link_1"])]
        + cylinder((0, 0, -0.172), (0, 0, -0.06), 0.112)
        + cylinder((0, -0.11, 0), (0, 0.085, 0), 0.09),
        # Upper arm from the shoulder to the elbow.
        "link_2": [rim((0, 0, 0), Y, p["link_2"])]
        + cylinder((0, -0.07, 0), (0, 0.05, 0), 0.062)
        + cylinder((0, -0.07, 0.448), (0, 0.05, 0.448), 0.062),
        # Elbow housing and the rear of the forearm up to its bearing.
        "link_3": [rim((0, 0, 0.042), X, p["link_3"])]
        + cylinder((0, -0.065, 0), (0, 0.065, 0), 0.075)
        + cylinder((-0.075, 0, 0.042), (0.175, 0, 0.042), 0.085),
        # Forearm tube and the wrist fork around axis 5.
        "link_4": [rim((0.451, 0, 0), Y, p["link_4"])]
        + cylinder((0.15, 0, 0), (0.44, 0, 0), 0.055)
        + cylinder((0.451, -0.045, 0), (0.451, 0.03, 0), 0.045),
        # Wrist body between the fork, up to axis 6.
        "link_5": [rim((0, 0, 0), Y, p["link_5"])]
        + cylinder((0, -0.028, 0), (0, 0.012, 0), 0.044)
        + cylinder((0, 0, 0), (0.07, 0, 0), 0.033),
        # Tool flange.
        "link_6": [rim((0, 0, 0), X, p["link_6"])]
        + cylinder((-0.016, 0, 0), (-0.005, 0, 0), 0.029),
    }
    return [Link(n, 72, 140, shapes[n], fv[n][0], fv[n][1]) for n in fv]


# ------------------------------------------------------------ KUKA KR6 R700 sixx
def kuka_kr6_r700_sixx():
    shapes = [
        # Foot plate and the fixed base up to the turning column.
        ("base_link", [Ball((sx * 0.15, sy * 0.15, z), 0.0, inflate=False, required=False)
                       for sx in (1, -1) for sy in (1, -1) for z in (0.0, 0.025)]
         + cylinder((0, 0, 0.005), (0, 0, 0.2), 0.11)),
        # Turning column and the shoulder around axis 2.
        ("link_1", cylinder((0, 0, -0.2), (0, 0, -0.06), 0.11)
         + cylinder((0.025, -0.12, 0), (0.025, 0.12, 0), 0.09)),
        # Upper arm from axis 2 to axis 3.
        ("link_2", cylinder((0, -0.1, 0), (0, 0.1, 0), 0.085)
         + cylinder((0.315, -0.09, 0), (0.315, 0.09, 0), 0.07)),
        # Elbow housing and the rear of the arm up to the axis-4 bearing.
        ("link_3", cylinder((0, -0.085, 0), (0, 0.085, 0), 0.07)
         + cylinder((-0.06, 0, 0.035), (0.12, 0, 0.035), 0.065)),
        # Forearm tube and the wrist fork around axis 5.
        ("link_4", cylinder((0.1, 0, 0), (0.33, 0, 0), 0.05)
         + cylinder((0.365, -0.055, 0), (0.365, 0.055, 0), 0.045)),
        # Wrist body up to the flange bearing.
        ("link_5", cylinder((0, -0.04, 0), (0, 0.04, 0), 0.04)
         + cylinder((0, 0, 0), (0.065, 0, 0), 0.036)),
        # Tool flange.
        ("link_6", cylinder((-0.018, 0, 0), (0.0, 0, 0), 0.032)),
    ]
    return [Link(n, 72, 140, s) for n, s in shapes]


# ------------------------------------------------------------ Universal Robots UR5e
def universal_ur5e():
    def cylinder(p0, p1, radius):
        return H_cylinder(p0, p1, radius, rho=0.002)

    rows = [
        ("base", (-0.075, -0.0753, 0.0), (0.0753, 0.0753, 0.0991),
         cylinder((0, 0, 0), (0, 0, 0.0991), 0.0752)),
        ("shoulder", (-0.0597, -0.0595, -0.0639), (0.0601, 0.0744, 0.0713),
         cylinder((0, 0, -0.0639), (0, 0, 0.0), 0.0598)
         + cylinder((0, -0.0595, 0), (0, 0.0744, 0), 0.0598)
         + [Ball((0, 0.0, 0.0116), 0.0597)]),
        ("upperarm", (-0.0601, -0.0778, -0.0597), (0.0601, 0.0717, 0.4843),
         cylinder((0, -0.0778, 0), (0, 0.0717, 0), 0.0599)
         + cylinder((0, -0.0778, 0.425), (0, 0.0717, 0.425), 0.0593)),
        ("forearm", (-0.0577, -0.0564, -0.0575), (0.0578, 0.0532, 0.4298),
         cylinder((0, -0.0564, 0), (0, 0.0532, 0), 0.0575)
         + cylinder((0, -0.0564, 0.3922), (0, 0.0532, 0.3922), 0.0376)),
        ("wrist1", (-0.0392, 0.0534, -0.0563), (0.0393, 0.165, 0.0536),
         cylinder((0, 0.0534, 0), (0, 0.127, 0), 0.0392)
         + cylinder((0, 0.127, -0.0563), (0, 0.127, 0.0536), 0.038)),
        ("wrist2", (-0.0393, -0.0567, 0.0536), (0.0394, 0.0529, 0.1385),
         cylinder((0, 0, 0.0536), (0, 0, 0.0997), 0.0392)
         + cylinder((0, -0.0567, 0.0997), (0, 0.0529, 0.0997), 0.0388)),
        ("wrist3", (-0.0375, 0.0531, -0.038), (0.0376, 0.099, 0.0435),
         cylinder((0, 0.0531, 0), (0, 0.099, 0), 0.0375)
         + [Ball((0, 0.072, 0.0255), 0.018)]),
    ]
    return [Link(n, 72, 140, s, extents=(np.array(lo), np.array(hi))) for n, lo, hi, s in rows]


# ------------------------------------------------------------ Franka Panda
def franka_panda():
    counts = [("link0", 102), ("link1", 152), ("link2", 152), ("link3", 152), ("link4", 76),
              ("link5", 53), ("link6", 191), ("link7", 48)]
    folder = os.path.join(REFERENCE, "franka_panda", "moveit_resources_panda_description", "meshes",
                          "collision")
    links = []
    for i, (name, V) in enumerate(counts):
        mesh = read_stl(os.path.join(folder, name + ".stl"))
        links.append(Link(name, V, 2 * V - 4, [Cloud(mesh, 0.002, upper=(i == 0))]))
    return links




# ------------------------------------------------------------ shapes shared by the ortho-parallel arms
def plate(x, y, z):
    """The corners of a rectangular foot plate from the floor up to height z."""
    return [Ball((sx * x, sy * y, h), 0.0, inflate=False, required=False)
            for sx in (1, -1) for sy in (1, -1) for h in (0.0, z)]


def across_y(x, z, y0, y1, radius, **kw):
    """A housing around an axis parallel to y."""
    return cylinder((x, y0, z), (x, y1, z), radius, **kw)


def along_x(x0, x1, y, z, radius, **kw):
    """A tube along x."""
    return cylinder((x0, y, z), (x1, y, z), radius, **kw)


def column(z0, z1, radius, x=0.0, **kw):
    """A column along z."""
    return cylinder((x, 0, z0), (x, 0, z1), radius, **kw)


def floor_outline(mesh, margin):
    """The corners of a mesh's footprint on the floor z = 0, pushed out by `margin`.

    Starting a base's polytope from them keeps its bottom one flat face that
    holds the whole footprint (the few vertices of a hull go elsewhere otherwise).
    """
    pts = sorted({(round(p[0], 7), round(p[1], 7)) for p in mesh if p[2] < 1e-6})

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    ring = np.array(lower[:-1] + upper[:-1])
    centre = ring.mean(axis=0)
    out = ring - centre
    out /= np.linalg.norm(out, axis=1)[:, None]
    return [np.array([*(c + margin * d), 0.0]) for c, d in zip(ring, out)]


def pinned_links(names, fv, shapes, V=72, T=140):
    return [Link(n, V, T, shapes[n], fv[n][0], fv[n][1]) for n in names]


# ------------------------------------------------------------ ABB IRB 1300-7/1.4
def abb_irb1300_7_14():
    # Link 1 turns about the base origin; the shoulder axis lies at (0.15, 0, 0.544) in its frame.
    shapes = [
        ("link0", plate(0.13, 0.13, 0.02) + column(0.005, 0.26, 0.12)),
        ("link1", column(0.25, 0.44, 0.12) + across_y(0.15, 0.544, -0.16, 0.12, 0.105)),
        ("link2", across_y(0, 0, -0.08, 0.1, 0.095) + across_y(0, 0.575, -0.08, 0.1, 0.08)),
        ("link3", across_y(0, 0, -0.085, 0.085, 0.08) + along_x(-0.09, 0.2, 0, 0.04, 0.07)),
        ("link4", along_x(0.17, 0.6, 0, 0, 0.06) + across_y(0.675, 0, -0.055, 0.055, 0.045)),
        ("link5", across_y(0, 0, -0.04, 0.04, 0.042) + along_x(0, 0.08, 0, 0, 0.035)),
        ("link6", along_x(-0.015, 0.0, 0, 0, 0.04)),
    ]
    return [Link(n, 72, 140, s) for n, s in shapes]


# ------------------------------------------------------------ ABB IRB 1600-6/1.2
def abb_irb1600_6_12():
    # The maker's collision meshes lie in the chain's own link frames.
    folder = os.path.join(REFERENCE, "abb_irb1600_6_12", "abb_irb1600_support", "meshes")
    files = [("base_link", "irb1600"), ("link_1", "irb1600"), ("link_2", "irb1600_6_12"), ("link_3", "irb1600"),
             ("link_4", "irb1600"), ("link_5", "irb1600"), ("link_6", "irb1600")]
    links = []
    for i, (name, sub) in enumerate(files):
        mesh = read_stl(os.path.join(folder, sub, "collision", name + ".stl"))
        seeds = floor_outline(mesh, 0.003) if i == 0 else ()
        links.append(Link(name, 72, 140, [Cloud(mesh, 0.002, upper=(i == 0))], seeds=seeds))
    return links


# ------------------------------------------------------------ ABB IRB 4600-60/2.05
def abb_irb4600_60_205():
    fv = {
        "base_link": ((0.15103303, -0.17486054, 0.01), (60, 25, 48)),
        "link_1": ((0.33773953, -0.0475, -0.07595789), (25, 38, 26)),
        "link_2": ((-0.10140709, -0.1712, 0.90434194), (68, 2, 42)),
        "link_3": ((-0.17721635, 0.01654469, 0.20412515), (42, 13, 41)),
        "link_4": ((0.96, 0.117, -0.04099996), (16, 5, 47)),
        "link_5": ((0.07788058, -0.02925, 0.01548602), (57, 58, 18)),
        "link_6": ((-0.02112688, 0.03223888, -0.04496676), (14, 4, 42)),
    }
    p = {k: np.array(v[0]) for k, v in fv.items()}
    b = p["base_link"]
    shapes = {
        # Foot plate and the fixed base below the turning part of axis 1 (at 0.495).
        "base_link": plate(b[0], -b[1], b[2]) + column(0.005, 0.28, 0.16),
        # Turning column and the shoulder housing around axis 2 at (0.175, 0, 0).
        "link_1": [rim((0.175, 0, 0), Y, p["link_1"])] + column(-0.225, 0.0, 0.17)
        + across_y(0.175, 0, -0.2, 0.2, 0.16),
        # Upper arm from the shoulder to the elbow at z = 0.9.
        "link_2": [rim((0, 0, 0.9), Y, p["link_2"])] + across_y(0, 0, -0.16, 0.12, 0.14)
        + across_y(0, 0.9, -0.16, 0.12, 0.09),
        # Elbow housing and the rear of the forearm along axis 4 (z = 0.175).
        "link_3": [rim((0, 0, 0.175), X, p["link_3"])] + across_y(0, 0, -0.15, 0.15, 0.15)
        + along_x(-0.16, 0.3, 0, 0.175, 0.13),
        # Forearm tube and the wrist fork around axis 5 at x = 0.96.
        "link_4": [rim((0.96, 0, 0), Y, p["link_4"])] + along_x(0.28, 0.85, 0, 0, 0.1)
        + across_y(0.96, 0, -0.105, 0.105, 0.06),
        # Wrist body between the fork.
        "link_5": [rim((0, 0, 0), X, p["link_5"])] + across_y(0, 0, -0.085, 0.085, 0.065)
        + along_x(0, 0.07, 0, 0, 0.028),
        # Tool flange and the bearing behind it, back to 0.065 from the wrist centre.
        "link_6": [rim((0, 0, 0), X, p["link_6"])] + along_x(-0.065, 0.0, 0, 0, 0.045),
    }
    return pinned_links(fv, fv, shapes)


# ------------------------------------------------------------ ABB IRB 6700-150/3.20
def abb_irb6700_150_320():
    fv = {
        "base_link": ((-0.24792784, -0.35507303, -0.0), (45, 31, 15)),
        "link_1": ((0.03610081, 0.2615, -0.48478726), (10, 9, 16)),
        "link_2": ((-0.14653103, -0.30873382, 0.07817715), (19, 26, 2)),
        "link_3": ((0.23344696, 0.08586032, 0.2723676), (42, 62, 6)),
        "link_4": ((1.4905, -0.16362764, 0.14110518), (7, 8, 4)),
        "link_5": ((-0.15292239, -0.065, -0.03800011), (39, 37, 36)),
        "link_6": ((-0.023785, 0.0238247, -0.09719777), (4, 44, 3)),
    }
    p = {k: np.array(v[0]) for k, v in fv.items()}
    b = p["base_link"]
    shapes = {
        # Foot plate and the fixed base below the turning part of axis 1 (at 0.78).
        "base_link": plate(-b[0], -b[1], 0.03) + column(0.005, 0.45, 0.27),
        # Turning column down to the foot and the shoulder housing around axis 2 at (0.32, 0, 0).
        "link_1": [rim((0, 0, 0), Z, p["link_1"])] + column(-0.47, 0.0, 0.25)
        + across_y(0.32, 0, -0.3, 0.3, 0.25),
        # Upper arm from the shoulder to the elbow at z = 1.28.
        "link_2": [rim((0, 0, 0), Y, p["link_2"])] + across_y(0, 0, -0.29, 0.25, 0.24)
        + across_y(0, 1.28, -0.29, 0.25, 0.2),
        # Elbow housing and the rear of the forearm along axis 4 (z = 0.2).
        "link_3": [rim((0, 0, 0.2), X, p["link_3"])] + across_y(0, 0, -0.2, 0.2, 0.2)
        + along_x(-0.3, 0.22, 0, 0.2, 0.1),
        # Forearm tube and the wrist fork around axis 5 at x = 1.5925.
        "link_4": [rim((1.5925, 0, 0), Y, p["link_4"])] + along_x(0.25, 1.4, 0, 0, 0.15)
        + across_y(1.5925, 0, -0.15, 0.15, 0.16),
        # Wrist body between the fork and out towards the flange.
        "link_5": [rim((0, 0, 0), Y, p["link_5"])] + across_y(0, 0, -0.06, 0.06, 0.15)
        + along_x(0, 0.18, 0, 0, 0.08),
        # Tool flange.
        "link_6": [rim((0, 0, 0), X, p["link_6"])] + along_x(-0.02, 0.0, 0, 0, 0.09),
    }
    return pinned_links(fv, fv, shapes)

# ------------------------------------------------------------ Fanuc LR-10iA/10
def fanuc_lr_10ia10():
    fv = {
        "base_link": ((-0.1442, 0.0665, 0.1745), (9, 10, 7)),
        "link_1": ((-0.07, 0.09845722, 0.00961061), (34, 1, 18)),
        "link_2": ((-0.0668, 0.09875528, 0.5615451), (44, 1, 12)),
        "link_3": ((-0.07012371, 0.066, -0.06327173), (39, 1, 26)),
        "link_4": ((0.49848074, -0.0657, -0.0298022), (30, 26, 31)),
        "link_5": ((0.006, 0.00095079, 0.04230171), (33, 52, 18)),
        "link_6": ((0.0, -0.00232577, -0.01894758), (44, 62, 45)),
    }
    p = {k: np.array(v[0]) for k, v in fv.items()}
    shapes = {
        # Fixed base up to its top rim below the turning part of axis 1 (at 0.4).
        "base_link": [rim((0, 0, 0), Z, p["base_link"])] + column(0.0, 0.16, 0.15),
        # Turning column and the shoulder housing around axis 2 at (0.025, 0, 0).
        "link_1": [rim((0, 0, 0), Z, p["link_1"])] + column(-0.23, 0.0, 0.11)
        + across_y(0.025, 0, -0.085, 0.085, 0.085),
        # Upper arm from the shoulder to the elbow at z = 0.56.
        "link_2": [rim((0, 0, 0.56), Y, p["link_2"])] + across_y(0, 0, -0.09, 0.09, 0.09)
        + across_y(0, 0.56, -0.09, 0.09, 0.07),
        # Elbow housing and the rear of the forearm along axis 4 (z = 0.035).
        "link_3": [rim((0, 0, 0), Y, p["link_3"])] + across_y(0, 0, -0.06, 0.06, 0.085)
        + along_x(-0.06, 0.15, 0, 0.035, 0.06),
        # Forearm tube and the wrist fork around axis 5 at x = 0.515.
        "link_4": [rim((0.515, 0, 0), Y, p["link_4"])] + along_x(0.13, 0.45, 0, 0, 0.055)
        + across_y(0.515, 0, -0.06, 0.06, 0.05),
        # Wrist body between the fork, out towards the flange.
        "link_5": [rim((0, 0, 0), X, p["link_5"])] + across_y(0, 0, -0.04, 0.04, 0.036)
        + along_x(0, 0.07, 0, 0, 0.03),
        # Tool flange.
        "link_6": [rim((0, 0, 0), X, p["link_6"])] + along_x(-0.012, 0.0, 0, 0, 0.015),
    }
    return pinned_links(fv, fv, shapes)


# ------------------------------------------------------------ Fanuc LR Mate 200iD/7L
def fanuc_lrmate200id7l():
    fv = {
        "base_link": ((-0.09500001, 0.08799996, 6e-08), (20, 23, 21)),
        "link_1": ((-0.03753326, -0.075153, -0.16000003), (31, 30, 62)),
        "link_2": ((-0.00781349, -0.07700005, -0.06299061), (38, 53, 52)),
        "link_3": ((-0.05322596, -0.05016429, -0.05239379), (17, 19, 16)),
        "link_4": ((0.09000028, -0.04885019, -1.2e-07), (69, 21, 6)),
        "link_5": ((-0.00860339, -0.02850006, -0.03497639), (65, 44, 49)),
        "link_6": ((-0.00449979, -0.03371317, -0.01494607), (57, 70, 60)),
    }
    p = {k: np.array(v[0]) for k, v in fv.items()}
    b = p["base_link"]
    shapes = {
        # Foot plate and the fixed base below the turning part of axis 1 (at 0.33).
        "base_link": plate(-b[0], b[1], 0.01) + column(0.005, 0.2, 0.085),
        # Turning column and the shoulder housing around axis 2 at (0.05, 0, 0).
        "link_1": [rim((0, 0, 0), Z, p["link_1"])] + column(-0.15, 0.0, 0.075)
        + across_y(0.05, 0, -0.07, 0.07, 0.07),
        # Upper arm from the shoulder to the elbow at z = 0.44.
        "link_2": [rim((0, 0, 0), Y, p["link_2"])] + across_y(0, 0, -0.07, 0.07, 0.06)
        + across_y(0, 0.44, -0.065, 0.065, 0.05),
        # Elbow housing and the rear of the forearm along axis 4 (z = 0.035).
        "link_3": [rim((0, 0, 0), Y, p["link_3"])] + across_y(0, 0, -0.04, 0.04, 0.065)
        + along_x(-0.05, 0.12, 0, 0.035, 0.045),
        # Forearm tube from its rear bearing to the wrist fork around axis 5 at x = 0.42.
        "link_4": [rim((0, 0, 0), X, p["link_4"])] + along_x(0.1, 0.35, 0, 0, 0.04)
        + across_y(0.42, 0, -0.05, 0.05, 0.04),
        # Wrist body between the fork, out towards the flange.
        "link_5": [rim((0, 0, 0), Y, p["link_5"])] + across_y(0, 0, -0.022, 0.022, 0.033)
        + along_x(0, 0.07, 0, 0, 0.025),
        # Tool flange.
        "link_6": [rim((0, 0, 0), X, p["link_6"])] + along_x(-0.012, 0.0, 0, 0, 0.03),
    }
    return pinned_links(fv, fv, shapes)


# ------------------------------------------------------------ Fanuc M-20iB/25
def fanuc_m_20ib25():
    fv = {
        "base_link": ((-0.20783567, -0.15153462, 0.003632), (66, 2, 69)),
        "link_1": ((-0.18147856, 0.06697939, -0.27481624), (46, 42, 39)),
        "link_2": ((-0.11472035, 0.16771571, 0.97029346), (51, 39, 55)),
        "link_3": ((-0.08213156, -0.13649999, 0.10298971), (13, 9, 44)),
        "link_4": ((0.875, -0.05861309, -0.05903944), (41, 43, 54)),
        "link_5": ((0.0935, -0.00528325, 0.03420477), (42, 16, 46)),
        "link_6": ((-0.012, 0.00078391, 0.02937466), (56, 51, 55)),
    }
    p = {k: np.array(v[0]) for k, v in fv.items()}
    b = p["base_link"]
    shapes = {
        # Foot plate and the fixed base below the turning part of axis 1 (at 0.65).
        "base_link": plate(-b[0], -b[1], b[2]) + column(0.005, 0.45, 0.18),
        # Turning column and the shoulder housing around axis 2 at (0.075, 0, 0).
        "link_1": [rim((0, 0, 0), Z, p["link_1"])] + column(-0.26, 0.0, 0.18)
        + across_y(0.075, 0, -0.16, 0.16, 0.14),
        # Upper arm from the shoulder to the elbow at z = 0.905.
        "link_2": [rim((0, 0, 0.905), Y, p["link_2"])] + across_y(0, 0, -0.12, 0.155, 0.14)
        + across_y(0, 0.905, -0.12, 0.155, 0.1),
        # Elbow housing and the rear of the forearm along axis 4 (z = 0.12).
        "link_3": [rim((0, 0, 0), Y, p["link_3"])] + across_y(0, 0, -0.125, 0.125, 0.12)
        + along_x(-0.1, 0.25, 0, 0.12, 0.09),
        # Forearm tube and the wrist fork around axis 5 at x = 0.865.
        "link_4": [rim((0.865, 0, 0), Y, p["link_4"])] + along_x(0.2, 0.75, 0, 0, 0.08)
        + across_y(0.865, 0, -0.05, 0.05, 0.055),
        # Wrist body between the fork, out towards the flange.
        "link_5": [rim((0, 0, 0), X, p["link_5"])] + across_y(0, 0, -0.045, 0.045, 0.06)
        + along_x(0, 0.085, 0, 0, 0.03),
        # Tool flange: a thin disc behind the flange plane.
        "link_6": [rim((0, 0, 0), X, p["link_6"])] + along_x(-0.012, 0.0, 0, 0, 0.025),
    }
    return pinned_links(fv, fv, shapes)


# ------------------------------------------------------------ Fanuc M-710iC/45M
def fanuc_m_710ic45m():
    fv = {
        "base_link": ((-0.309, -0.045, 0.2645), (4, 5, 6)),
        "link_1": ((-0.10138269, 0.0685, 0.05000001), (25, 26, 30)),
        "link_2": ((-0.1579102, 0.0635, 0.00532097), (8, 6, 9)),
        "link_3": ((-0.1313802, 0.093, 0.25240195), (7, 8, 9)),
        "link_4": ((0.89549506, 0.0325, 0.06599689), (9, 11, 10)),
        "link_5": ((0.00884831, -0.05, -0.08934379), (65, 66, 64)),
        "link_6": ((-0.00224996, -0.03292801, 0.05282813), (23, 61, 24)),
    }
    p = {k: np.array(v[0]) for k, v in fv.items()}
    b = p["base_link"]
    motor = [Ball((b[0], sy * b[1], z), 0.0, inflate=False, required=False) for sy in (1, -1) for z in (0.0, b[2])]
    shapes = {
        # Fixed base below the turning part of axis 1 (at 0.565), with the axis-1 motor behind it.
        "base_link": motor + plate(0.22, 0.22, 0.02) + column(0.005, 0.25, 0.25),
        # Turning column and the shoulder housing around axis 2 at (0.15, 0, 0).
        "link_1": [rim((0, 0, 0), Z, p["link_1"])] + column(-0.33, 0.04, 0.11)
        + across_y(0.15, 0, -0.16, 0.16, 0.15),
        # Upper arm from the shoulder to the elbow at z = 1.15.
        "link_2": [rim((0, 0, 0), Y, p["link_2"])] + across_y(0, 0, -0.1, 0.055, 0.15)
        + across_y(0, 1.15, -0.1, 0.055, 0.12),
        # Elbow housing and the forearm along axis 4 (z = 0.17) up to its turning part.
        "link_3": [rim((0, 0, 0.17), X, p["link_3"])] + across_y(0, 0, -0.12, 0.12, 0.12)
        + along_x(-0.12, 0.9, 0, 0.17, 0.11),
        # Turning part of the forearm and the wrist fork around axis 5 at x = 1.295.
        "link_4": [rim((0, 0, 0), X, p["link_4"])] + along_x(0.9, 1.2, 0, 0, 0.065)
        + across_y(1.295, 0, -0.06, 0.06, 0.06),
        # Wrist body between the fork, out towards the flange.
        "link_5": [rim((0, 0, 0), Y, p["link_5"])] + across_y(0, 0, -0.04, 0.04, 0.085)
        + along_x(0, 0.16, 0, 0, 0.05),
        # Tool flange: a thin disc behind the flange plane.
        "link_6": [rim((0, 0, 0), X, p["link_6"])] + along_x(-0.02, 0.0, 0, 0, 0.055),
    }
    links = pinned_links(fv, fv, shapes)
    links[0].V, links[0].T = 66, 128
    return links

def shrunk(prim, centre, factor):
    """A primitive scaled by `factor` about `centre`."""
    c = np.asarray(centre, float)
    if isinstance(prim, Ring):
        return Ring(c + factor * (prim.c - c), prim.a, factor * prim.R, factor * prim.rho,
                    prim.inflate, prim.required)
    if isinstance(prim, Ball):
        return Ball(c + factor * (prim.c - c), factor * prim.r, prim.inflate, prim.required)
    return Cloud(c + factor * (prim.p - c), factor * prim.rho, prim.inflate, prim.required, prim.upper)


def boxed(rows, V=72, T=140, factor=0.97):
    """Links whose extents are given: (name, min xyz, max xyz, primitives).

    The shape is taken a few per cent smaller, enclosed, and the hull then
    stretched onto its box: it keeps enclosing the shape, round parts included.
    """
    links = []
    for n, lo, hi, prims in rows:
        centre = (np.array(lo) + np.array(hi)) / 2
        links.append(Link(n, V, T, [shrunk(p, centre, factor) for p in prims],
                          extents=(np.array(lo), np.array(hi)), enclose=True))
    return links


# ------------------------------------------------------------ KUKA KR70 R2100
def kuka_kr70_r2100():
    # Every joint turns about the z axis of its own frame; the frames between them
    # carry quarter and half turns, so each link's shape is told in its own axes.
    rows = [
        # Fixed base up to the turning part of axis 1 (at 0.236), with the axis-1 motor behind it.
        ("base_link", (-0.4612, -0.2396, 0.0), (0.2396, 0.2396, 0.2545),
         column(0.0, 0.2545, 0.2396) + column(0.0, 0.2, 0.06, x=-0.4)),
        # Turning column (its z axis points down) and the shoulder housing around axis 2 at (0.175, 0.054, -0.339).
        ("link_1", (-0.2679, -0.3938, -0.5175), (0.3533, 0.2169, 0.066),
         column(-0.2, 0.066, 0.2, x=-0.06) + cylinder((0.175, -0.39, -0.339), (0.175, 0.21, -0.339), 0.175)),
        # Upper arm beside its joints' axes: axis 2 at the origin, axis 3 at (0.89, 0, -0.0975), both along z.
        ("link_2", (-0.1397, -0.1829, -0.2755), (0.9934, 0.1433, -0.025),
         cylinder((0, -0.02, -0.27), (0, -0.02, -0.03), 0.135) + cylinder((0.89, -0.02, -0.27), (0.89, -0.02, -0.03), 0.1)),
        # Elbow housing around axis 3 and the bearing of axis 4, which runs along -x through (0.308, -0.05, 0.1515).
        ("link_3", (-0.2028, -0.162, -0.0512), (0.3468, 0.1588, 0.3969),
         column(-0.05, 0.2, 0.155) + cylinder((-0.19, -0.03, 0.1515), (0.34, -0.03, 0.1515), 0.12)
         + [Ball((-0.1, 0.0, 0.31), 0.085)]),
        # Forearm along -z down to the wrist fork around axis 5 at (0, 0.048, -0.727).
        ("link_4", (-0.093, -0.087, -0.8191), (0.093, 0.1432, -0.0322),
         cylinder((0, 0.028, -0.04), (0, 0.028, -0.65), 0.09) + cylinder((0, -0.08, -0.727), (0, 0.14, -0.727), 0.09)),
        # Wrist body around axis 5, out to axis 6 at (0.149, 0, -0.048).
        ("link_5", (-0.0917, -0.0911, -0.1713), (0.1765, 0.0907, 0.0283),
         column(-0.17, 0.025, 0.088) + cylinder((0, 0, -0.0479), (0.17, 0, -0.0479), 0.08)),
        # Tool flange, ending at the flange plane z = -0.036.
        ("link_6", (-0.0642, -0.0643, -0.036), (0.0643, 0.0643, 0.004),
         column(-0.036, 0.004, 0.064)),
    ]
    return boxed(rows)


# ------------------------------------------------------------ Mecademic Meca500
def mecademic_meca500():
    # The maker's collision meshes, cut to the given extents; the maker's base
    # frame lies 0.012498 m behind axis 1, the base frame of the chain on it.
    folder = os.path.join(REFERENCE, "meca500", "mecademic_description", "meshes")
    extents = [
        ("base", (-0.0860, -0.0450, 0.0), (0.0450, 0.0450, 0.0910)),
        ("j1", (-0.0423, -0.0514, 0.0001), (0.0423, 0.0500, 0.0766)),
        ("j2", (-0.0400, -0.0514, -0.0313), (0.0320, 0.0500, 0.1629)),
        ("j3", (-0.0275, -0.0320, -0.0397), (0.0623, 0.0360, 0.0610)),
        ("j4", (0.0614, -0.0365, -0.0219), (0.1424, 0.0330, 0.0231)),
        ("j5", (-0.0220, -0.0235, -0.0229), (0.0695, 0.0375, 0.0221)),
        ("j6", (-0.0110, -0.0100, -0.0100), (0.0000, 0.0100, 0.0100)),
    ]
    rows = []
    for i, (name, lo, hi) in enumerate(extents):
        mesh = read_stl(os.path.join(folder, f"meca_500_r3_{name}_collision.stl"))
        if i == 0:
            mesh = mesh - np.array([0.012498, 0.0, 0.0])
        rho = 0.001
        mesh = np.clip(mesh, np.array(lo) + rho, np.array(hi) - rho)
        rows.append((name, lo, hi, [Cloud(mesh, rho)]))
    return boxed(rows)


# ------------------------------------------------------------ Yaskawa GP12
def yaskawa_gp12():
    # Links 4 to 6 turn about the wrist centre: their frames all lie there.
    rows = [
        ("base_link", (-0.2854, -0.153, 0.0), (0.153, 0.15, 0.1745),
         column(0.0, 0.1745, 0.15) + column(0.0, 0.15, 0.08, x=-0.2)),
        ("link_1_s", (-0.2224, -0.1852, -0.297), (0.2421, 0.1865, 0.114),
         column(-0.297, 0.11, 0.18, x=-0.04) + across_y(0.155, 0, -0.18, 0.18, 0.085)),
        # Lower arm beside its joints' axes, on the -y side.
        ("link_2_l", (-0.1061, -0.197, -0.0913), (0.0903, -0.0395, 0.6898),
         across_y(-0.008, 0, -0.195, -0.041, 0.09) + across_y(-0.008, 0.614, -0.195, -0.041, 0.075)),
        # Elbow housing rising to the rear of the forearm (axis 4 at z = 0.2).
        ("link_3_u", (-0.075, -0.1879, -0.11), (0.265, 0.1475, 0.281),
         across_y(0, 0, -0.185, 0.145, 0.075) + [Ball((0, -0.02, -0.035), 0.075)]
         + along_x(-0.07, 0.265, 0, 0.2, 0.08)),
        # Forearm up to the wrist fork around axis 5 at the frame's origin.
        ("link_4_r", (-0.375, -0.0835, -0.078), (0.065, 0.0936, 0.078),
         along_x(-0.375, -0.05, 0.005, 0, 0.078) + across_y(0, 0, -0.083, 0.093, 0.065)),
        ("link_5_b", (-0.0548, -0.064, -0.064), (0.094, 0.064, 0.07),
         across_y(0, 0, -0.064, 0.064, 0.0548) + along_x(0, 0.094, 0, 0.003, 0.062)),
        # Tool flange: a thin disc behind the flange plane x = 0.1.
        ("link_6_t", (0.094, -0.0309, -0.0309), (0.1, 0.0309, 0.0309),
         along_x(0.094, 0.1, 0, 0, 0.0309)),
    ]
    return boxed(rows)


# ------------------------------------------------------------ Yaskawa GP50
def yaskawa_gp50():
    shapes = [
        ("base_link", plate(0.2, 0.2, 0.02) + column(0.005, 0.3, 0.24) + column(0.005, 0.25, 0.12, x=-0.3)),
        # Turning column and the shoulder housing around axis 2 at (0.145, 0, 0).
        ("link_1_s", column(-0.25, 0.1, 0.24, x=-0.04) + across_y(0.145, 0, -0.22, 0.22, 0.12)),
        # Lower arm from the shoulder to the elbow at z = 0.87.
        ("link_2_l", across_y(0, 0, -0.2, 0.06, 0.13) + across_y(0, 0.87, -0.2, 0.06, 0.1)),
        # Elbow housing rising to the rear of the forearm (axis 4 at z = 0.21).
        ("link_3_u", across_y(0, 0, -0.2, 0.17, 0.11) + along_x(-0.1, 0.35, 0, 0.21, 0.11)),
        # Forearm up to the wrist fork around axis 5 at the frame's origin.
        ("link_4_r", along_x(-0.675, -0.08, 0, 0, 0.1) + across_y(0, 0, -0.1, 0.1, 0.085)),
        ("link_5_b", across_y(0, 0, -0.08, 0.08, 0.075) + along_x(0, 0.16, 0, 0, 0.075)),
        # Tool flange: a thin disc behind the flange plane x = 0.175.
        ("link_6_t", along_x(0.165, 0.175, 0, 0, 0.045)),
    ]
    return [Link(n, 72, 140, s) for n, s in shapes]


# ------------------------------------------------------------ Yaskawa HC20
def yaskawa_hc20():
    # The lower arm beside the shoulder is one link of two convex pieces: the
    # elbow end first, then the shoulder end, overlapping by about 3 mm.
    rows = [
        ("base_link", (-0.2147, -0.158, 0.0), (0.153, 0.158, 0.2159),
         column(0.0, 0.2159, 0.153) + column(0.0, 0.18, 0.11, x=-0.1)),
        ("link_1_s", (-0.1581, -0.192, -0.183), (0.1599, 0.1487, 0.1489),
         column(-0.18, 0.0, 0.15) + across_y(0, 0, -0.185, 0.14, 0.142)),
        ("link_2_l_002", (-0.1653, -0.3745, 0.2749), (0.1136, -0.1655, 0.9332),
         across_y(-0.0259, 0.82, -0.372, -0.168, 0.112) + across_y(-0.0259, 0.414, -0.372, -0.168, 0.138)),
        ("link_2_l_002", (-0.1581, -0.3808, -0.1316), (0.1283, -0.1711, 0.2778),
         across_y(-0.0149, 0, -0.378, -0.174, 0.13) + across_y(-0.0149, 0.1378, -0.378, -0.174, 0.14)),
        ("link_3_u", (-0.1313, -0.1845, -0.1228), (0.168, 0.1102, 0.1229),
         across_y(0, 0, -0.183, 0.108, 0.12) + along_x(-0.1, 0.166, 0, 0, 0.1)),
        # Forearm up to the wrist fork around axis 5 at the frame's origin.
        ("link_4_r", (-0.731, -0.2171, -0.0951), (0.0778, 0.0939, 0.096),
         along_x(-0.731, -0.08, -0.06, 0, 0.095) + across_y(0, 0, -0.215, 0.092, 0.077)),
        ("link_5_b", (-0.1293, -0.116, -0.1114), (0.088, 0.1043, 0.1062),
         across_y(-0.02, 0, -0.115, 0.103, 0.108)),
        # Tool flange, ending at the flange plane x = 0.2.
        ("link_6_t", (0.074, -0.079, -0.0788), (0.2, 0.0788, 0.0784),
         along_x(0.074, 0.2, 0, 0, 0.078)),
    ]
    links = boxed(rows)
    for piece in links[2:4]:
        piece.V, piece.T = 64, 124
# ------------------------------------------------------------ Universal Robots UR10, UR10e, UR20
def ur_links(rows):
    """UR links as rounded cylinders around the joint axes, fitted to the given extents."""
    def cyl(p0, p1, radius):
        return H_cylinder(p0, p1, radius, rho=0.002)

    return [Link(n, V, 2 * V - 4, sum((cyl(*c) for c in cyls), []) + balls,
                 extents=(np.array(lo), np.array(hi)))
            for n, V, lo, hi, cyls, balls in rows]


def universal_ur10():
    return ur_links([
        ("link_0", 61, (-0.0745, -0.092, 0.0), (0.0744, 0.0743, 0.038),
         [((0, 0, 0), (0, 0, 0.038), 0.0744)], [Ball((0, -0.077, 0.019), 0.015)]),
        ("link_1", 87, (-0.0748, -0.0749, -0.089), (0.0752, 0.086, 0.0878),
         [((0, 0, -0.089), (0, 0, 0), 0.075), ((0, -0.0749, 0), (0, 0.086, 0), 0.075)],
         [Ball((0, 0, 0.0128), 0.075)]),
        ("link_2", 59, (-0.074, -0.135, -0.0745), (0.0749, 0.0367, 0.6709),
         [((0, -0.135, 0), (0, 0.0367, 0), 0.0745), ((0, -0.135, 0.612), (0, 0.0367, 0.612), 0.0589)], []),
        ("link_3", 53, (-0.0574, -0.0619, -0.0566), (0.0572, 0.0673, 0.6184),
         [((0, -0.0619, 0), (0, 0.0673, 0), 0.0573), ((0, -0.0619, 0.5723), (0, 0.0673, 0.5723), 0.0461)], []),
        ("link_4", 84, (-0.0448, 0.0609, -0.0563), (0.044, 0.1598, 0.062),
         [((0, 0.0609, 0), (0, 0.1149, 0), 0.0448), ((0, 0.1149, -0.0563), (0, 0.1149, 0.062), 0.0449)], []),
        ("link_5", 97, (-0.0448, -0.0573, 0.062), (0.0448, 0.0616, 0.1609),
         [((0, 0, 0.062), (0, 0, 0.1157), 0.0448), ((0, -0.0573, 0.1157), (0, 0.0616, 0.1157), 0.0452)], []),
        ("link_6", 98, (-0.045, 0.0616, -0.0441), (0.045, 0.0921, 0.0458),
         [((0, 0.0616, 0), (0, 0.0921, 0), 0.045)], []),
    ])


def universal_ur10e():
    return ur_links([
        ("base", 72, (-0.0944, -0.0948, 0.0), (0.0944, 0.0945, 0.0993),
         [((0, 0, 0), (0, 0, 0.0993), 0.0945)], []),
        ("shoulder", 72, (-0.0764, -0.076, -0.0817), (0.0761, 0.0946, 0.0928),
         [((0, 0, -0.0817), (0, 0, 0), 0.0762), ((0, -0.076, 0), (0, 0.0946, 0), 0.0762)],
         [Ball((0, 0, 0.0166), 0.0762)]),
        ("upperarm", 72, (-0.0761, -0.0814, -0.0764), (0.0762, 0.093, 0.6722),
         [((0, -0.0814, 0), (0, 0.093, 0), 0.0762), ((0, -0.0814, 0.6127), (0, 0.093, 0.6127), 0.0595)], []),
        ("forearm", 72, (-0.0579, -0.0578, -0.0578), (0.058, 0.0667, 0.6173),
         [((0, -0.0578, 0), (0, 0.0667, 0), 0.0579), ((0, -0.0578, 0.57155), (0, 0.0667, 0.57155), 0.04575)], []),
        ("wrist1", 72, (-0.047, 0.0667, -0.0569), (0.0468, 0.1819, 0.0664),
         [((0, 0.0667, 0), (0, 0.135, 0), 0.0469), ((0, 0.135, -0.0569), (0, 0.135, 0.0664), 0.0469)], []),
        ("wrist2", 72, (-0.0466, -0.0563, 0.0666), (0.047, 0.0679, 0.1664),
         [((0, 0, 0.0666), (0, 0, 0.11985), 0.0468), ((0, -0.0563, 0.11985), (0, 0.0679, 0.11985), 0.0466)], []),
        ("wrist3", 71, (-0.0445, 0.0679, -0.0458), (0.0443, 0.1167, 0.0516),
         [((0, 0.0679, 0), (0, 0.1167, 0), 0.0445)], [Ball((0, 0.09, 0.03), 0.0216)]),
    ])


def universal_ur20():
    return ur_links([
        ("base", 72, (-0.122, -0.1245, 0.0), (0.122, 0.1215, 0.1074),
         [((0, 0, 0), (0, 0, 0.1074), 0.122)], []),
        ("shoulder", 72, (-0.0903, -0.0897, -0.1289), (0.0906, 0.134, 0.0968),
         [((0, 0, -0.1289), (0, 0, 0), 0.0905), ((0, -0.0897, 0), (0, 0.134, 0), 0.0905)],
         [Ball((0, 0, 0.0063), 0.0905)]),
        ("upperarm", 72, (-0.09, -0.1289, -0.0894), (0.09, 0.0934, 0.9388),
         [((0, -0.1289, 0), (0, 0.0934, 0), 0.09), ((0, -0.1289, 0.862), (0, 0.0934, 0.862), 0.0768)], []),
        ("forearm", 72, (-0.0755, -0.0782, -0.0769), (0.0755, 0.1075, 0.78),
         [((0, -0.0782, 0), (0, 0.1075, 0), 0.0762), ((0, -0.0782, 0.7287), (0, 0.1075, 0.7287), 0.0513)], []),
        ("wrist1", 72, (-0.05, 0.0814, -0.0523), (0.05, 0.2095, 0.0829),
         [((0, 0.0814, 0), (0, 0.1578, 0), 0.05), ((0, 0.1578, -0.0523), (0, 0.1578, 0.0829), 0.0517)], []),
        ("wrist2", 72, (-0.0503, -0.0529, 0.0829), (0.0503, 0.0829, 0.2092),
         [((0, 0, 0.0829), (0, 0, 0.1593), 0.0503), ((0, -0.0529, 0.1593), (0, 0.0829, 0.1593), 0.0499)], []),
        ("wrist3", 72, (-0.05, 0.0829, -0.0499), (0.05, 0.1543, 0.0499),
         [((0, 0.0829, 0), (0, 0.1543, 0), 0.05)], []),
    ])


# ------------------------------------------------------------ Yaskawa HC10
def yaskawa_hc10():
    def cyl(p0, p1, radius):
        return H_cylinder(p0, p1, radius, rho=0.004)

    rows = [
        # Foot and column up to axis 2, with the cable outlet at the back.
        ("base_link", (-0.152, -0.1222, 0.0), (0.1155, 0.1222, 0.161),
         cyl((0, 0, 0), (0, 0, 0.161), 0.1155)
         + [Ball((-0.13, s * 0.05, 0.022), 0.022) for s in (1, -1)]),
        # Turning column and the shoulder housing around axis 2.
        ("link_1_s", (-0.1093, -0.158, -0.158), (0.1087, 0.1028, 0.103),
         cyl((0, 0, -0.158), (0, 0, 0), 0.1028) + cyl((0, -0.158, 0), (0, 0.1028, 0), 0.103)),
        # Lower arm beside the shoulder, from axis 2 to axis 3.
        ("link_2_l", (-0.096, -0.301, -0.0945), (0.096, -0.104, 0.777),
         cyl((0, -0.301, 0), (0, -0.104, 0), 0.0955) + cyl((0, -0.301, 0.7), (0, -0.104, 0.7), 0.077)),
        # Elbow housing and the start of the forearm.
        ("link_3_u", (-0.0909, -0.1395, -0.1115), (0.136, 0.0901, 0.0864),
         cyl((0, -0.1395, 0), (0, 0.0901, 0), 0.0864) + [Ball((0, 0, -0.0251), 0.0864)]
         + cyl((0, 0, 0), (0.136, 0, 0), 0.07)),
        # Forearm tube up to the wrist.
        ("link_4_r", (-0.385, -0.0699, -0.0639), (0.0637, 0.064, 0.0639),
         cyl((-0.385, 0, 0), (0.0637, 0, 0), 0.0639)),
        # Wrist body around axis 5, reaching back along the forearm.
        ("link_5_b", (-0.1541, -0.127, -0.081), (0.0665, 0.0773, 0.081),
         cyl((0, -0.127, 0), (0, 0.0773, 0), 0.0665) + cyl((-0.1541, 0, 0), (0, 0, 0), 0.0773)),
        # Tool flange housing on axis 6.
        ("link_6_t", (0.049, -0.0693, -0.0643), (0.17, 0.0659, 0.0658),
         cyl((0.049, 0, 0), (0.17, 0, 0), 0.0658)),
    ]
    return [Link(n, 72, 140, s, extents=(np.array(lo), np.array(hi))) for n, lo, hi, s in rows]


# ------------------------------------------------------------ UFactory xArm7
def ufactory_xarm7():
    def cyl(p0, p1, radius):
        return H_cylinder(p0, p1, radius, rho=0.003)

    rows = [
        # Column up to axis 1, with the connector housing at the back.
        ("link_base", (-0.0923, -0.063, 0.0), (0.0629, 0.0627, 0.1548),
         cyl((0, 0, 0), (0, 0, 0.1548), 0.0628) + [Ball((-0.0595, 0, 0.033), 0.0328)]),
        # Axis-1 housing and the shoulder around axis 2.
        ("link1", (-0.0483, -0.0557, -0.112), (0.0484, 0.0753, 0.0475),
         cyl((0, 0, -0.112), (0, 0, 0), 0.0484) + cyl((0, -0.0557, 0), (0, 0.0753, 0), 0.0475)),
        # Axis-2 housing and the upper arm towards axis 3.
        ("link2", (-0.0474, -0.1918, -0.0418), (0.0474, 0.0472, 0.1182),
         cyl((0, 0, -0.0418), (0, 0, 0.1182), 0.0474) + cyl((0, -0.1918, 0), (0, 0, 0), 0.0418)),
        # Axis-3 housing and the elbow around axis 4.
        ("link3", (-0.0422, -0.0672, -0.1011), (0.0942, 0.0675, 0.0424),
         cyl((0, 0, -0.1011), (0, 0, 0.0424), 0.0422) + cyl((0.0525, -0.0672, 0), (0.0525, 0.0675, 0), 0.0417)),
        # Axis-4 housing and the forearm towards axis 5.
        ("link4", (-0.0427, -0.1692, -0.0423), (0.1199, 0.0421, 0.1066),
         cyl((0, 0, -0.0423), (0, 0, 0.1066), 0.0424) + cyl((0.0775, -0.1692, 0), (0.0775, 0, 0), 0.0424)),
        # Axis-5 housing and the wrist around axis 6.
        ("link5", (-0.0421, -0.0418, -0.173), (0.0424, 0.0853, 0.0371),
         cyl((0, 0, -0.173), (0, 0, 0.0371), 0.0424) + cyl((0, -0.0418, 0), (0, 0.0853, 0), 0.037)),
        # Axis-6 housing and the bearing of axis 7.
        ("link6", (-0.0375, -0.0375, -0.0372), (0.1132, 0.0685, 0.0574),
         cyl((0, 0, -0.0372), (0, 0, 0.0574), 0.0375) + cyl((0.076, 0, 0), (0.076, 0.0685, 0), 0.0372)),
        # Tool flange, ending in the flange plane.
        ("link7", (-0.0373, -0.0516, -0.028), (0.0374, 0.0374, 0.0),
         cyl((0, 0, -0.028), (0, 0, 0), 0.0374) + [Ball((0, -0.0376, -0.014), 0.014)]),
    ]
    return [Link(n, 72, 140, s, extents=(np.array(lo), np.array(hi))) for n, lo, hi, s in rows]


# ------------------------------------------------------------ Kinova Gen3 7-DoF
def kinova_gen3_7dof():
    """The maker's collision meshes, given in the chain's own link frames."""
    names = ["base_link", "shoulder_link", "half_arm_1_link", "half_arm_2_link", "forearm_link",
             "spherical_wrist_1_link", "spherical_wrist_2_link", "bracelet_no_vision_link"]
    folder = os.path.join(REFERENCE, "kinova_gen3_7dof", "kortex_description", "arms", "gen3", "7dof", "meshes")
    return [Link(n, 72, 140, [Cloud(read_stl(os.path.join(folder, n + ".STL")), 0.002, upper=(i == 0))])
            for i, n in enumerate(names)]


# ------------------------------------------------------------ KUKA iiwa 7
# The maker's meshes are given in the base frame of the stretched arm (all
# joints 0). The chain's shoulder, elbow and wrist sit a few millimetres lower
# than the maker's (0.3375, 0.7368, 1.1361 m against 0.34, 0.74, 1.14 m): each
# link's mesh moves with the joint it turns about, then into the link's frame.
IIWA7_LINKS = [
    # name, V, height of the link frame, mesh shift along z, frame turned -90 degrees about x
    ("link_0", 41, 0.0, 0.0, False),
    ("link_1", 82, 0.3375, -0.0025, False),
    ("link_2", 72, 0.3375, -0.0025, True),
    ("link_3", 58, 0.7368, -0.0032, False),
    ("link_4", 84, 0.7368, -0.0032, True),
    ("link_5", 67, 1.1361, -0.0039, False),
    ("link_6", 84, 1.1361, -0.0039, True),
    ("link_7", 53, 1.2621, -0.0039, False),
]


def kuka_iiwa7():
    folder = os.path.join(REFERENCE, "kuka_iiwa7", "lbr_description", "meshes", "iiwa7", "collision")
    links = []
    for name, V, height, shift, turned in IIWA7_LINKS:
        p = read_stl(os.path.join(folder, name + ".stl")) + np.array([0.0, 0.0, shift - height])
        if turned:  # into a frame whose y axis points down and z axis along y
            p = np.column_stack([p[:, 0], -p[:, 2], p[:, 1]])
        prims = [Cloud(p, 0.002, upper=(name == "link_0"))]
        if name == "link_0":
            # Too few vertices for the round foot: a fixed 12-gon around its footprint holds the floor.
            low = p[p[:, 2] < 0.006, :2]
            reach = lambda a: np.max(low @ np.array([math.cos(a), math.sin(a)]))
            for a in np.arange(12) * math.pi / 6:
                r = max(reach(a - math.pi / 12), reach(a), reach(a + math.pi / 12)) / math.cos(math.pi / 12) + 0.002
                prims.append(Ball((r * math.cos(a), r * math.sin(a), 0.0), 0.0, inflate=False, required=False))
        links.append(Link(name, V, 2 * V - 4, prims))
    return links


# ------------------------------------------------------------ ABB YuMi IRB 14000 (one arm)
def yumi_mount(t, rz, ry, rx):
    """The mount frame of an arm on the body, with the cosine-sine pairs as stored."""
    (cz, sz), (cy, sy), (cx, sx) = rz, ry, rx
    Rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    Ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    Rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    M = np.eye(4)
    M[:3, :3] = Rz @ Ry @ Rx
    M[:3, 3] = t
    return M


YUMI_MOUNTS = [
    yumi_mount((0.05355, 0.0725, 0.41492), (-0.67959, 0.73359), (0.84104, -0.54098), (0.5586, 0.82944)),
    yumi_mount((0.05355, -0.0725, 0.41492), (-0.67775, -0.73529), (0.84287, -0.53812), (0.55744, -0.83022)),
]


def abb_yumi_irb14000_arm():
    """The maker's meshes of the links are in the chain's link frames. Both arms
    carry one body hull in their mount frame, so it holds the body as seen from
    either mount."""
    folder = os.path.join(REFERENCE, "abb_yumi_irb14000", "yumi_description", "meshes", "coarse")
    body = read_stl(os.path.join(folder, "body.stl"))
    seen = [(np.linalg.inv(M) @ np.column_stack([body, np.ones(len(body))]).T).T[:, :3] for M in YUMI_MOUNTS]
    links = [Link("body", 72, 140, [Cloud(np.vstack(seen), 0.002)], on_floor=False)]
    for k in range(1, 8):
        links.append(Link(f"link_{k}", 72, 140, [Cloud(read_stl(os.path.join(folder, f"link_{k}.stl")), 0.002)]))
    return links


MODELS = {
    "abb_irb1200_5_90": abb_irb1200_5_90,
    "kuka_kr6_r700_sixx": kuka_kr6_r700_sixx,
    "universal_ur5e": universal_ur5e,
    "franka_panda": franka_panda,
    "abb_irb1300_7_14": abb_irb1300_7_14,
    "abb_irb1600_6_12": abb_irb1600_6_12,
    "abb_irb4600_60_205": abb_irb4600_60_205,
    "abb_irb6700_150_320": abb_irb6700_150_320,
    "fanuc_lr_10ia10": fanuc_lr_10ia10,
    "fanuc_lrmate200id7l": fanuc_lrmate200id7l,
    "fanuc_m_20ib25": fanuc_m_20ib25,
    "fanuc_m_710ic45m": fanuc_m_710ic45m,
    "kuka_kr70_r2100": kuka_kr70_r2100,
    "mecademic_meca500": mecademic_meca500,
    "yaskawa_gp12": yaskawa_gp12,
    "yaskawa_gp50": yaskawa_gp50,
    "yaskawa_hc20": yaskawa_hc20,
    "universal_ur10": universal_ur10,
    "universal_ur10e": universal_ur10e,
    "universal_ur20": universal_ur20,
    "yaskawa_hc10": yaskawa_hc10,
    "ufactory_xarm7": ufactory_xarm7,
    "kinova_gen3_7dof": kinova_gen3_7dof,
    "kuka_iiwa7": kuka_iiwa7,
    "abb_yumi_irb14000_arm": abb_yumi_irb14000_arm,
}
