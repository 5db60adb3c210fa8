"""Collision shapes: sizes in single precision, state tuples and the checks that keep the collision world in bounds."""

import copy
import pathlib
import pickle

import pytest

import velkor
from memory_reuse import reuse_freed_memory

F32_TENTH = 0.10000000149011612  # 0.1 rounded to single precision


@pytest.mark.parametrize(
    "shape, fields, state",
    [
        (velkor.Box(1, 2, 3), {"x": 1.0, "y": 2.0, "z": 3.0}, (1.0, 2.0, 3.0)),
        (velkor.Box(0.1, 0.2, 0.3), {"x": F32_TENTH}, None),
        (velkor.Capsule(0.1, 2), {"radius": F32_TENTH, "length": 2.0}, (F32_TENTH, 2.0)),
        (velkor.Cylinder(radius=0.5, length=1.5), {"radius": 0.5, "length": 1.5}, (0.5, 1.5)),
        (velkor.Sphere(0.5), {"radius": 0.5}, (0.5,)),
        (velkor.DepthMap([[1, 2], [3, 4]], 1.0, 2.0), {"x": 1.0, "y": 2.0, "max_depth": 100.0},
         ([[1.0, 2.0], [3.0, 4.0]], 1.0, 2.0, 100.0)),
    ],
    ids=lambda v: type(v).__name__ if isinstance(v, (velkor.Box, velkor.Capsule, velkor.Cylinder, velkor.Sphere,
                                                     velkor.DepthMap)) else "",
)
def test_fields_and_state(shape, fields, state):
    for name, value in fields.items():
        assert getattr(shape, name) == value
    if state is not None:
        assert shape.__getstate__() == state
    for restored in [pickle.loads(pickle.dumps(shape)), copy.copy(shape), copy.deepcopy(shape)]:
        assert type(restored) is type(shape)
        assert restored.__getstate__() == shape.__getstate__()


@pytest.mark.parametrize("shape, field", [(velkor.Sphere(1), "radius"), (velkor.Box(1, 1, 1), "x"),
                                          (velkor.DepthMap([[0, 0], [0, 0]], 1, 1), "max_depth")])
def test_sizes_are_read_only(shape, field):
    with pytest.raises(AttributeError):
        setattr(shape, field, 2.0)


def test_state_rebuilding_rules():
    box = velkor.Box.__new__(velkor.Box)
    box.__setstate__((1, 2, 3, 4))  # extra items are ignored, ints taken for floats
    assert box.__getstate__() == (1.0, 2.0, 3.0)
    with pytest.raises(IndexError):
        velkor.Capsule.__new__(velkor.Capsule).__setstate__((1.0,))
    with pytest.raises(RuntimeError, match="str"):
        velkor.Capsule.__new__(velkor.Capsule).__setstate__(("wide", 1.0))
    with pytest.raises(TypeError):
        velkor.Capsule.__new__(velkor.Capsule).__setstate__([1.0, 2.0])


def test_depth_map_keeps_its_max_depth_through_pickling():
    state = ([[0.0, 1.0], [2.0, 3.0]], 1.0, 2.0, 5.0)
    depth_map = velkor.DepthMap.__new__(velkor.DepthMap)
    depth_map.__setstate__(state)
    assert pickle.loads(pickle.dumps(depth_map)).max_depth == 5.0


def test_depth_map_depths_read_as_a_copy_and_assign_as_a_whole():
    depth_map = velkor.DepthMap([[0, 0], [0, 0]], 1, 1)
    depth_map.depths[0][0] = 9.0
    assert depth_map.depths == [[0.0, 0.0], [0.0, 0.0]]
    depth_map.depths = [[1, 2, 3], [4, 5, 6]]
    assert depth_map.depths == [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]


@pytest.mark.parametrize(
    "depths, problem",
    [([], "at least two rows"), ([[1, 2]], "at least two rows"), ([[1], [2]], "at least two rows"),
     ([[1, 2], [3]], "different lengths"), ([[1, 2], [3, 4, 5]], "different lengths")],
)
def test_depth_maps_that_are_no_grid_are_refused_everywhere(depths, problem):
    with pytest.raises(velkor.VelkorError, match=problem):
        velkor.DepthMap(depths, 1.0, 1.0)
    depth_map = velkor.DepthMap([[0, 0], [0, 0]], 1, 1)
    with pytest.raises(velkor.VelkorError, match=problem):
        depth_map.depths = depths
    assert depth_map.depths == [[0.0, 0.0], [0.0, 0.0]]
    with pytest.raises(velkor.VelkorError, match=problem):
        velkor.DepthMap.__new__(velkor.DepthMap).__setstate__((depths, 1.0, 1.0, 100.0))


TRIANGLE = [[0, 0, 0], [1, 0, 0], [0, 1, 0.1]]


def test_convex_stores_the_mesh_as_given():
    mesh = velkor.Convex(TRIANGLE, [[1, 2, 3]])
    assert mesh.triangles == [[0, 1, 2]]
    assert mesh.vertices == [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, F32_TENTH]]
    assert mesh.bounding_box_minimum == [0.0, 0.0, 0.0]
    assert mesh.bounding_box_maximum == [1.0, 1.0, F32_TENTH]
    assert mesh.file_reference is None


@pytest.mark.parametrize("triangles, message", [
    ([[0, 1, 2]], "count their corners from 1, as OBJ files do"),   # read back from a mesh: counted from 0
    ([[1, 2, 4]], "triangle index outside its 3 vertices"),
])
def test_convex_refuses_triangle_indices_outside_its_vertices(triangles, message):
    with pytest.raises(velkor.VelkorError, match=message):
        velkor.Convex(TRIANGLE, triangles)


@pytest.mark.parametrize("vertices, triangles", [([[0, 0]], []), (TRIANGLE, [[1, 2]]), (TRIANGLE, [[-1, 2, 3]]),
                                                 (TRIANGLE, [[1.0, 2, 3]]), ("abc", [])])
def test_convex_refuses_malformed_tables(vertices, triangles):
    with pytest.raises(TypeError):
        velkor.Convex(vertices, triangles)


def test_convex_and_file_reference_cannot_be_pickled_or_made():
    mesh = velkor.Convex(TRIANGLE, [[1, 2, 3]])
    with pytest.raises(TypeError):
        pickle.dumps(mesh)
    with pytest.raises(TypeError):
        velkor.FileReference()


def test_orlith_reference_and_its_copy():
    mesh = velkor.Convex.reference_orlith_file("parts/gripper.obj", 0.5)
    assert mesh.vertices == []
    assert mesh.bounding_box_minimum == [1.7976931348623157e308] * 3
    assert mesh.bounding_box_maximum == [-1.7976931348623157e308] * 3
    reference = mesh.file_reference
    assert reference.path == pathlib.Path("parts/gripper.obj") and reference.scale == 0.5
    # Removing the mesh's reference leaves the view read before with its own copy, intact.
    mesh.file_reference = None
    assert mesh.file_reference is None
    assert reference.path == pathlib.Path("parts/gripper.obj")
    reference.path = b"other.stl"
    reference.scale = None
    mesh.file_reference = reference
    assert mesh.file_reference.path == pathlib.Path("other.stl") and mesh.file_reference.scale is None


def test_file_reference_is_a_view_into_the_mesh():
    mesh = velkor.Convex.reference_orlith_file("parts/gripper.obj", 0.5)
    reference = mesh.file_reference
    assert mesh.file_reference is reference
    reference.path = "other.stl"
    reference.scale = None
    assert (mesh.file_reference.path, mesh.file_reference.scale) == (pathlib.Path("other.stl"), None)

    # Assigning another reference replaces it in place: the view shows it.
    mesh.file_reference = velkor.Convex.reference_orlith_file("third.obj", 1.5).file_reference
    assert (reference.path, reference.scale) == (pathlib.Path("third.obj"), 1.5)

    # Removing it: the view keeps the reference it showed, on its own.
    mesh.file_reference = None
    filling = reuse_freed_memory()
    assert (reference.path, reference.scale) == (pathlib.Path("third.obj"), 1.5)
    reference.path = "fourth.obj"
    mesh.file_reference = velkor.Convex.reference_orlith_file("fifth.obj").file_reference
    assert reference.path == pathlib.Path("fourth.obj") and mesh.file_reference.path == pathlib.Path("fifth.obj")

    # The view keeps its mesh alive.
    kept = velkor.Convex.reference_orlith_file("kept.obj", 2.0).file_reference
    filling = reuse_freed_memory()
    assert (kept.path, kept.scale, len(filling)) == (pathlib.Path("kept.obj"), 2.0, 800)


def test_load_from_file_checks_existence_then_extension(tmp_path):
    with pytest.raises(velkor.VelkorError, match=r"\[velkor.exception.file\]"):
        velkor.Convex.load_from_file(tmp_path / "missing.txt")
    text = tmp_path / "mesh.txt"
    text.write_text("nothing")
    with pytest.raises(velkor.VelkorError, match=r"Unknown file format of '.*mesh.txt'\."):
        velkor.Convex.load_from_file(text)
    stl = tmp_path / "TETRA.STL"
    facets = [((0, 0, 0), (1, 0, 0), (0, 1, 0)), ((0, 0, 0), (0, 1, 0), (0, 0, 1)),
              ((0, 0, 0), (0, 0, 1), (1, 0, 0)), ((1, 0, 0), (0, 1, 0), (0, 0, 1))]
    lines = ["solid t"]
    for facet in facets:
        lines += ["facet normal 0 0 0", "outer loop"] + ["vertex %g %g %g" % v for v in facet]
        lines += ["endloop", "endfacet"]
    stl.write_text("\n".join(lines + ["endsolid t"]) + "\n")
    meshes = velkor.Convex.load_from_file(str(stl), 2.0)
    assert len(meshes) == 1 and meshes[0].bounding_box_maximum == [2.0, 2.0, 2.0]
