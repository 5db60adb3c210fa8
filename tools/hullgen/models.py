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
                 extents=None, on_floor=None):
        self.name = name
        self.V = vertices
        self.T = triangles
        self.prims = prims
        self.first_vertex = first_vertex
        self.first_triangle = first_triangle
        self.extents = extents  # (min xyz, max xyz)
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
    "universal_ur10": universal_ur10,
    "universal_ur10e": universal_ur10e,
    "universal_ur20": universal_ur20,
    "yaskawa_hc10": yaskawa_hc10,
    "ufactory_xarm7": ufactory_xarm7,
    "kinova_gen3_7dof": kinova_gen3_7dof,
    "kuka_iiwa7": kuka_iiwa7,
    "abb_yumi_irb14000_arm": abb_yumi_irb14000_arm,
}
