"""Obstacles: constructor overloads and default names, state, views and copies of the geometry and conversion from
shapes."""

import copy
import pathlib
import pickle

import pytest

import velkor
import _velkor_testing as testing
from memory_reuse import reuse_freed_memory

TRIANGLE = [[0, 0, 0], [1, 0, 0], [0, 1, 0]]


def mesh(path=None):
    if path is None:
        return velkor.Convex(TRIANGLE, [[1, 2, 3]])
    return velkor.Convex.reference_orlith_file(path)


@pytest.mark.parametrize(
    "make_shape, name, kind",
    [
        (lambda: velkor.Box(1, 2, 3), "box", velkor.Box),
        (lambda: velkor.Capsule(0.1, 1), "capsule", velkor.Capsule),
        (lambda: mesh(), "convex", velkor.Convex),
        (lambda: mesh("meshes/base_link.obj"), "base_link", velkor.Convex),
        (lambda: [mesh("a/link.v2.stl"), mesh()], "link.v2", list),
        (lambda: velkor.Cylinder(0.1, 1), "cylinder", velkor.Cylinder),
        (lambda: velkor.DepthMap([[0, 0], [0, 0]], 1, 1), "depth-map", velkor.DepthMap),
        (lambda: velkor.Sphere(0.3), "sphere", velkor.Sphere),
    ],
    ids=lambda v: v if isinstance(v, str) else "",
)
def test_default_names_and_fields(make_shape, name, kind):
    for obstacle in [velkor.Obstacle(make_shape()), testing.pass_obstacle(make_shape())]:
        assert isinstance(obstacle, velkor.Element)
        assert (obstacle.name, obstacle.color, obstacle.safety_margin) == (name, "000000", 0.0)
        assert obstacle.for_visual and obstacle.for_collision
        assert obstacle.tags == [] and obstacle.robot is None
        assert obstacle.origin.matrix == velkor.Frame().matrix
        assert isinstance(obstacle.collision, kind)
    named = velkor.Obstacle("given", make_shape(), velkor.Frame(z=1.0), "ff00ff", 0.25)
    assert (named.name, named.color, named.safety_margin) == ("given", "ff00ff", 0.25)
    assert named.origin.translation == [0.0, 0.0, 1.0]


def test_overloads_by_position_and_keyword():
    by_frame = velkor.Obstacle(velkor.Sphere(0.5), velkor.Frame(x=2.0))
    assert by_frame.name == "sphere" and by_frame.origin.translation == [2.0, 0.0, 0.0]
    named = velkor.Obstacle("ball", velkor.Sphere(0.5), color="123456")
    assert (named.name, named.color) == ("ball", "123456")
    with pytest.raises(TypeError):
        velkor.Obstacle(velkor.Sphere(0.5), None)
    with pytest.raises(TypeError):
        velkor.Obstacle("text only")


def test_empty_mesh_list_needs_a_name():
    with pytest.raises(IndexError):
        velkor.Obstacle([])
    assert velkor.Obstacle("empty", []).collision == []
    with pytest.raises(TypeError):
        testing.pass_obstacle([])  # no conversion applies


def test_converted_shapes_are_fresh_obstacles():
    sphere = velkor.Sphere(0.2)
    first, second = testing.pass_obstacle(sphere), testing.pass_obstacle(sphere)
    assert first is not second
    first.name = "changed"
    assert second.name == "sphere"


def test_omitted_origins_are_equal_and_independent():
    a, b = velkor.Obstacle(velkor.Sphere(1)), velkor.Obstacle(velkor.Sphere(1))
    a.origin = velkor.Frame(x=1.0)
    assert b.origin.translation == [0.0, 0.0, 0.0]
    assert velkor.Obstacle(velkor.Box(1, 1, 1)).origin.translation == [0.0, 0.0, 0.0]


def test_read_only_and_read_write_members():
    obstacle = velkor.Obstacle(velkor.Box(1, 1, 1))
    with pytest.raises(AttributeError):
        obstacle.for_visual = False
    obstacle.color = "abcdef"
    obstacle.safety_margin = 0.1
    obstacle.collision = velkor.Sphere(0.5)
    assert (obstacle.color, obstacle.safety_margin) == ("abcdef", 0.10000000149011612)
    assert obstacle.collision.radius == 0.5
    obstacle.collision = [mesh(), mesh()]
    assert [m.triangles for m in obstacle.collision] == [[[0, 1, 2]]] * 2
    with pytest.raises(TypeError):
        obstacle.collision = "box"


def test_collision_view_keeps_its_shape_after_a_change_of_kind():
    obstacle = velkor.Obstacle(velkor.DepthMap([[0, 0], [0, 0]], 1, 1))
    depth_map = obstacle.collision
    obstacle.collision = velkor.Box(1, 2, 3)
    assert depth_map.depths == [[0.0, 0.0], [0.0, 0.0]]
    depth_map.depths = [[1, 1], [1, 1]]
    obstacle.collision = depth_map
    assert obstacle.collision.depths == [[1.0, 1.0], [1.0, 1.0]]


def test_collision_is_a_view_into_the_obstacle():
    obstacle = velkor.Obstacle(velkor.DepthMap([[0, 0], [0, 0]], 1, 1))
    view = obstacle.collision
    assert obstacle.collision is view
    view.depths = [[1, 2], [3, 4]]
    assert obstacle.collision.depths == [[1.0, 2.0], [3.0, 4.0]]

    # A shape of the same kind is assigned in place: the view shows it.
    obstacle.collision = velkor.DepthMap([[5, 6], [7, 8]], 2, 2)
    assert (view.depths, view.x) == ([[5.0, 6.0], [7.0, 8.0]], 2.0)

    # A shape of another kind: the view keeps the shape it showed, on its own.
    obstacle.collision = velkor.Sphere(0.5)
    filling = reuse_freed_memory()
    assert (view.depths, view.x, view.max_depth) == ([[5.0, 6.0], [7.0, 8.0]], 2.0, 100.0)
    view.depths = [[9, 9], [9, 9]]
    assert obstacle.collision.radius == 0.5 and len(filling) == 800

    # The view keeps its obstacle alive.
    kept = velkor.Obstacle(velkor.DepthMap([[1, 1], [1, 1]], 4, 4)).collision
    filling = reuse_freed_memory()
    assert (kept.depths, kept.x) == ([[1.0, 1.0], [1.0, 1.0]], 4.0)


def test_meshes_of_an_obstacle_are_views():
    obstacle = velkor.Obstacle("parts", [mesh(), mesh()])
    first = obstacle.collision[0]
    first.file_reference = mesh("gripper.obj").file_reference
    assert obstacle.collision[0].file_reference.path == pathlib.Path("gripper.obj")
    reference = obstacle.collision[0].file_reference
    reference.scale = 2.0
    assert first.file_reference.scale == 2.0

    # A list of the same length is assigned mesh by mesh: the views show the new meshes; the reference view,
    # whose reference the new mesh lacks, keeps what it showed.
    obstacle.collision = [velkor.Convex(TRIANGLE + [[0, 0, 1]], [[1, 2, 4]]), mesh()]
    filling = reuse_freed_memory()
    assert first.file_reference is None and first.triangles == [[0, 1, 3]]
    assert (reference.path, reference.scale) == (pathlib.Path("gripper.obj"), 2.0)

    # A list of another length: the earlier views keep the meshes they showed.
    obstacle.collision = [mesh("other.obj")]
    filling = reuse_freed_memory()
    assert first.triangles == [[0, 1, 3]] and len(first.vertices) == 4
    first.file_reference = mesh("elsewhere.obj").file_reference
    assert obstacle.collision[0].file_reference.path == pathlib.Path("other.obj") and len(filling) == 800


def test_with_origin_leaves_the_original_alone():
    obstacle = velkor.Obstacle("tool", velkor.Box(1, 1, 1), velkor.Frame(x=1.0))
    obstacle.tags = ["fixed"]
    moved = obstacle.with_origin(velkor.Frame(y=2.0))
    assert moved is not obstacle
    assert (moved.name, moved.tags, moved.origin.translation) == ("tool", ["fixed"], [0.0, 2.0, 0.0])
    assert obstacle.origin.translation == [1.0, 0.0, 0.0]


def test_pickling_keeps_the_state_but_not_tags():
    obstacle = velkor.Obstacle("wall", velkor.Cylinder(0.5, 2), velkor.Frame(x=1, c=0.5), "ff0000", 0.05)
    obstacle.tags = ["fixed"]
    for restored in [pickle.loads(pickle.dumps(obstacle, protocol)) for protocol in range(pickle.HIGHEST_PROTOCOL + 1)
                     ] + [copy.deepcopy(obstacle)]:
        assert restored.__getstate__()[:2] == ("wall", "ff0000")
        assert restored.collision.__getstate__() == (0.5, 2.0)
        assert restored.origin.matrix == obstacle.origin.matrix
        assert (restored.for_visual, restored.for_collision) == (True, True)
        assert restored.safety_margin == obstacle.safety_margin
        assert restored.tags == []


def test_obstacles_of_meshes_copy_but_do_not_pickle():
    obstacle = velkor.Obstacle(mesh())
    assert copy.copy(obstacle).name == "convex"
    with pytest.raises(TypeError):
        pickle.dumps(obstacle)
    with pytest.raises(TypeError):
        copy.deepcopy(obstacle)


@pytest.mark.parametrize("state, error", [(("n", "c", velkor.Box(1, 1, 1)), IndexError),
                                          (("n", "c", "box", velkor.Frame(), True, True, 0.0), RuntimeError)])
def test_bad_states_are_refused(state, error):
    with pytest.raises(error):
        velkor.Obstacle.__new__(velkor.Obstacle).__setstate__(state)


def test_docstrings():
    assert velkor.Obstacle.color.__doc__ == (
        "The hex-string representation of the obstacle\u2019s color, without the\nleading #.")
    assert "origin: velkor.Frame = Frame()" in velkor.Obstacle.__init__.__doc__
    assert velkor.Box.__doc__ == "A box collision object."
