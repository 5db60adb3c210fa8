"""Motion requests: defaults, views and copies of their members, and the pickled state of Motion."""

import copy
import pickle

import pytest

import velkor
from memory_reuse import reuse_freed_memory


def plain(value):
    """A value with every bound point or frame replaced by its state, so that two states compare by content."""
    if isinstance(value, (list, tuple)):
        return type(value)(plain(item) for item in value)
    if isinstance(value, dict):
        return {key: plain(item) for key, item in value.items()}
    if hasattr(value, "__getstate__") and type(value).__module__ == "velkor":
        return (type(value).__name__, plain(value.__getstate__()))
    return value


def test_linear_section_defaults_and_approximation():
    section = velkor.LinearSection(velkor.Frame(z=0.1))
    assert (section.speed, section.approximation, section.smooth_transition) == (1.0, velkor.LinearSection.Never, True)
    assert velkor.LinearSection.Never is velkor.LinearSection.Approximation.Never
    assert [int(velkor.LinearSection.Always), int(velkor.LinearSection.Never)] == [1, 0]
    assert velkor.LinearSection.Never != 0 and not (velkor.LinearSection.Always == 1)
    assert list(velkor.LinearSection.Approximation.__members__) == ["Always", "Never"]
    assert velkor.LinearSection.approximation.__doc__ == ""
    with pytest.raises(TypeError):
        pickle.dumps(section)


@pytest.mark.parametrize("kind", [velkor.Motion, velkor.LinearMotion])
def test_request_defaults(kind):
    motion = kind("named", [0.0] * 6, [1, 2, 3, 4, 5, 6])
    assert (motion.name, motion.start, motion.goal) == ("named", [0.0] * 6, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0])
    assert motion.robot is None
    assert motion.ignore_collisions is (kind is velkor.LinearMotion)
    assert kind([0.0], [1.0]).name == ""


def test_motion_option_defaults():
    motion = velkor.Motion([0.0] * 6, [1.0] * 6)
    assert motion.waypoints == []
    assert (motion.linear_retraction, motion.linear_approach) == (None, None)
    assert (motion.soft_collision_start, motion.soft_collision_goal) == (False, False)
    assert (motion.path_length_loss_weight, motion.orientation_loss_weight) == (0.1, 0.0)
    assert motion.orientation_target == [0.0, 0.0, 1.0]
    assert (motion.cartesian_tcp_speed_cutoff, motion.initial_waypoints) == (None, None)


def test_points_of_each_kind_and_the_regions_only_motion_takes():
    region = velkor.Region([0.0] * 2, [1.0] * 2)
    cartesian = velkor.CartesianRegion(velkor.CartesianRegionBound(0, 0, 0), velkor.CartesianRegionBound(1, 1, 1))
    motion = velkor.Motion(region, cartesian)
    assert isinstance(motion.start, velkor.Region) and isinstance(motion.goal, velkor.CartesianRegion)
    motion.goal = velkor.Frame(x=0.5)  # a frame converts to a Cartesian waypoint
    assert isinstance(motion.goal, velkor.CartesianWaypoint)
    with pytest.raises(TypeError):
        velkor.LinearMotion(region, region)
    with pytest.raises(TypeError):
        motion.orientation_target = [0.0, 1.0]


def test_lists_are_copies_and_sections_are_views():
    motion = velkor.Motion([0.0], [1.0])
    motion.waypoints.append([0.5])
    assert motion.waypoints == []
    motion.waypoints = [[0.5]]
    assert motion.waypoints == [[0.5]]
    motion.linear_approach = velkor.LinearSection(velkor.Frame(z=0.1))
    motion.linear_approach.speed = 0.5
    motion.linear_approach.offset = velkor.Frame(z=0.2)
    assert motion.linear_approach.speed == 0.5
    assert motion.linear_approach.offset.translation == [0.0, 0.0, 0.2]


# Points that a motion holds as objects: how to make one, and a field to set through a view of it.
VIEWED_POINTS = {
    "waypoint": (lambda: velkor.Waypoint([0.1] * 6), "position", [0.2] * 6),
    "cartesian-waypoint": (lambda: velkor.CartesianWaypoint(velkor.Frame(x=0.4)), "reference_config", [0.3] * 6),
    "region": (lambda: velkor.Region([-1.0] * 6, [1.0] * 6), "max_position", [0.5] * 6),
    "cartesian-region": (lambda: velkor.CartesianRegion(velkor.CartesianRegionBound(0, 0, 0),
                                                        velkor.CartesianRegionBound(1, 1, 1)),
                         "reference_config", [0.4] * 6),
}


@pytest.mark.parametrize("kind, attribute, point", [
    (kind, attribute, point) for kind in [velkor.Motion, velkor.LinearMotion] for attribute in ["start", "goal"]
    for point in VIEWED_POINTS if kind is velkor.Motion or "region" not in point])
def test_start_and_goal_are_views_of_the_point_held(kind, attribute, point):
    make, field, value = VIEWED_POINTS[point]
    motion = kind([0.0] * 6, [1.0] * 6)
    setattr(motion, attribute, make())
    view = getattr(motion, attribute)
    assert getattr(motion, attribute) is view
    before = getattr(view, field)
    setattr(view, field, value)
    view.name = "through the view"
    assert (getattr(getattr(motion, attribute), field), getattr(motion, attribute).name) == (value, "through the view")

    # A point of the same kind is assigned in place: the view shows it.
    setattr(motion, attribute, make())
    assert (getattr(view, field), view.name) == (before, "")
    setattr(view, field, value)

    # A point of another kind: the view keeps the point it showed, on its own.
    setattr(motion, attribute, [0.5] * 6)
    filling = reuse_freed_memory()
    assert getattr(view, field) == value and type(view) is type(make())
    view.name = "detached"
    assert getattr(motion, attribute) == [0.5] * 6

    # A view keeps its motion alive.
    kept = getattr(kind(make(), make()), attribute)
    filling = reuse_freed_memory()
    assert getattr(kept, field) == before and len(filling) == 800


@pytest.mark.parametrize("attribute", ["waypoints", "initial_waypoints"])
def test_waypoint_items_are_views(attribute):
    motion = velkor.Motion([0.0] * 6, [1.0] * 6)
    setattr(motion, attribute, [velkor.Waypoint([0.2] * 6), [0.1] * 6, velkor.CartesianWaypoint(velkor.Frame(x=0.4))])
    first, joints, cartesian = getattr(motion, attribute)
    position = cartesian.position
    first.name = "via"
    first.position = [0.3] * 6
    joints.append(0.0)  # a joint position reads as a new list
    items = getattr(motion, attribute)
    assert (items[0] is first, items[0].name, items[0].position, items[1]) == (True, "via", [0.3] * 6, [0.1] * 6)

    # A list of the same length and kinds is assigned item by item in place: the views show the new points.
    setattr(motion, attribute, [velkor.Waypoint([0.4] * 6), [0.1] * 6, velkor.CartesianWaypoint(velkor.Frame(x=0.6))])
    assert (first.name, first.position, position.translation) == ("", [0.4] * 6, [0.6, 0.0, 0.0])

    # An item of another kind: its views keep what they showed; the other items' views follow.
    setattr(motion, attribute, [velkor.Waypoint([0.5] * 6), [0.1] * 6, [0.7] * 6])
    filling = reuse_freed_memory()
    assert (first.position, cartesian.position.translation, position.translation) == (
        [0.5] * 6, [0.6, 0.0, 0.0], [0.6, 0.0, 0.0])

    # A list of another length, or none: every view keeps what it showed.
    setattr(motion, attribute, [velkor.Waypoint([0.8] * 6)])
    filling = reuse_freed_memory()
    assert first.position == [0.5] * 6
    first.position = [0.9] * 6
    assert getattr(motion, attribute)[0].position == [0.8] * 6
    last = getattr(motion, attribute)[0]
    setattr(motion, attribute, [] if attribute == "waypoints" else None)
    filling = reuse_freed_memory()
    assert (last.position, len(filling)) == ([0.8] * 6, 800)


@pytest.mark.parametrize("attribute", ["linear_retraction", "linear_approach"])
def test_linear_sections_are_views_until_cleared(attribute):
    motion = velkor.Motion([0.0] * 6, [1.0] * 6)
    setattr(motion, attribute, velkor.LinearSection(velkor.Frame(z=0.1)))
    section = getattr(motion, attribute)
    offset = section.offset
    section.speed = 0.5
    assert getattr(motion, attribute).speed == 0.5
    setattr(motion, attribute, velkor.LinearSection(velkor.Frame(z=0.2), 0.25))
    assert (section.speed, offset.translation) == (0.25, [0.0, 0.0, 0.2])
    setattr(motion, attribute, None)
    filling = reuse_freed_memory()
    assert (section.speed, offset.translation, len(filling)) == (0.25, [0.0, 0.0, 0.2], 800)
    section.speed = 0.75
    assert getattr(motion, attribute) is None


def detailed_motion():
    motion = velkor.Motion("detailed", [0.0] * 6, velkor.Region([-1.0] * 6, [1.0] * 6))
    motion.ignore_collisions = True
    motion.waypoints = [[0.1] * 6, velkor.Waypoint([0.2] * 6),
                        velkor.CartesianWaypoint(velkor.Frame(x=0.4), reference_config=[0.5] * 6)]
    motion.linear_retraction = velkor.LinearSection(velkor.Frame(z=0.05), 0.3, velkor.LinearSection.Always, False)
    motion.linear_approach = velkor.LinearSection(velkor.Frame(z=-0.1))
    motion.soft_collision_start = motion.soft_collision_goal = True
    motion.path_length_loss_weight = 0.3
    motion.orientation_loss_weight = 0.5
    motion.orientation_target = [1.0, 0.0, 0.0]
    motion.cartesian_tcp_speed_cutoff = 0.25
    motion.initial_waypoints = [[0.3] * 6]
    return motion


@pytest.mark.parametrize(
    "round_trip",
    [lambda m: pickle.loads(pickle.dumps(m, protocol=0)), lambda m: pickle.loads(pickle.dumps(m)), copy.copy,
     copy.deepcopy],
    ids=["pickle-0", "pickle", "copy", "deepcopy"],
)
def test_round_trips_keep_every_field(round_trip):
    motion = detailed_motion()
    restored = round_trip(motion)
    assert restored is not motion
    assert plain(restored.__getstate__()) == plain(motion.__getstate__())
    assert restored.linear_retraction.approximation == velkor.LinearSection.Always
    assert restored.linear_approach.offset.translation == [0.0, 0.0, -0.1]
    assert isinstance(restored.waypoints[2], velkor.CartesianWaypoint)
    assert restored.waypoints[2].reference_config == [0.5] * 6


def test_states_of_the_three_item_form_still_load():
    motion = velkor.Motion.__new__(velkor.Motion)
    motion.__setstate__(("old", [0, 1], velkor.Region([0.0], [1.0])))
    assert (motion.name, motion.start, motion.robot, motion.waypoints) == ("old", [0.0, 1.0], None, [])
    assert isinstance(motion.goal, velkor.Region) and motion.path_length_loss_weight == 0.1


@pytest.mark.parametrize(
    "state, error",
    [
        (("short", [0.0]), IndexError),
        ((1, [0.0], [1.0]), RuntimeError),
        (("name", [0.0], [1.0], "not options"), RuntimeError),
        (("name", [0.0], [1.0], {"waypoints": "abc"}), RuntimeError),
        (("name", [0.0], [1.0], {"linear_approach": (velkor.Frame(),)}), IndexError),
        (("name", [0.0], [1.0], {"robot": "{not json"}), RuntimeError),
        (("name", [0.0], [1.0], {"linear_approach": (velkor.Frame(), 1.0, 7, True)}), RuntimeError),
    ],
    ids=["two-items", "int-name", "options-not-dict", "bad-waypoints", "short-section", "bad-robot",
         "unknown-approximation"],
)
def test_bad_states_raise(state, error):
    with pytest.raises(error):
        velkor.Motion.__new__(velkor.Motion).__setstate__(state)


def test_round_trips_keep_the_robot_as_the_motion_own_copy():
    robot = velkor.robots.UniversalUR5e()
    robot.max_velocity = [1.0] * 6
    motion = velkor.Motion("with robot", robot, [0.0] * 6, [1.0] * 6)
    assert isinstance(motion.robot, velkor.robots.UniversalUR5e) and motion.robot is not robot
    robot.max_velocity = [2.0] * 6  # later changes do not reach the motion's copy
    for restored in [pickle.loads(pickle.dumps(motion)), copy.copy(motion), copy.deepcopy(motion)]:
        assert isinstance(restored.robot, velkor.robots.UniversalUR5e)
        assert restored.robot is not motion.robot
        assert restored.robot.max_velocity == [1.0] * 6
    assert velkor.Motion(None, [0.0], [1.0]).robot is None


def test_an_arm_of_a_placed_dual_arm_robot_stands_where_it_stood_after_a_round_trip():
    # The arm's own base is relative to the robot's body; the pickled arm
    # lost the body's placement, and its motions planned to poses 0.1 m off.
    yumi = velkor.robots.ABBYuMiIRB14000()
    yumi.base = velkor.Frame(x=0.1, z=0.2)
    start = [-1.2, -1.3, 0.6, 0.4, 1.2, 0.6, 0.5]
    motion = velkor.Motion("left arm", yumi.left, start, [0.0] * 7)
    placed = yumi.left.calculate_tcp(start).translation
    for restored in [pickle.loads(pickle.dumps(motion)), copy.deepcopy(motion)]:
        assert restored.robot.calculate_tcp(start).translation == pytest.approx(placed, abs=1e-12)


def test_a_pickled_motion_plans_as_the_original_among_several_robots_and_arms():
    # The restored motion holds a copy of its robot, not the scene's: the
    # planner took the scene's only robot for the collision world, and with
    # two robots refused ("Please specify the robot"), with a dual arm posed
    # the whole robot by one arm's joints (a start "in collision").
    ur5e = velkor.robots.UniversalUR5e()
    panda = velkor.robots.FrankaPanda()
    panda.base = velkor.Frame(x=2.0)
    two = velkor.Planner(velkor.Environment({ur5e, panda}))
    yumi = velkor.robots.ABBYuMiIRB14000()
    one = velkor.Planner(velkor.Environment(yumi))
    start = [0.3, -1.5, 0.2, 0.3, 0.0, 0.4, 0.0]
    cases = [
        (two, velkor.Motion("m", ur5e, [-1.0, -1.2, 1.5, -1.9, -1.57, 0.0], [1.0, -1.2, 1.5, -1.9, -1.57, 0.0])),
        (one, velkor.Motion("left", yumi.left, start, [0.45] + start[1:])),
        (one, velkor.Motion("right", yumi.right, [-0.3] + start[1:], [-0.45] + start[1:])),
    ]
    for planner, motion in cases:
        planner.set_seed(3)
        original = planner.plan(motion)
        assert original is not None, motion.name
        planner.set_seed(3)
        restored = planner.plan(pickle.loads(pickle.dumps(motion)))
        assert restored is not None, motion.name
        assert restored.duration == original.duration, motion.name


def test_a_custom_robot_built_without_a_file_copies_but_does_not_pickle():
    for robot in [velkor.robots.CustomRobot(2),
                  velkor.robots.DualArm(velkor.robots.CustomRobot(2), velkor.robots.UniversalUR5e())]:
        motion = velkor.Motion("custom", robot, [0.0, 0.0], [1.0, 1.0])
        with pytest.raises(TypeError, match="custom robot was not loaded from a URDF file"):
            pickle.dumps(motion)
        assert type(copy.deepcopy(motion).robot) is type(robot)
