"""Path types, path-following and low-level motions without a robot: constructors, shared paths, enumerations."""

import math

import pytest

import velkor
from memory_reuse import reuse_freed_memory

A = velkor.Frame(x=0.4, y=0.0, z=0.3)
B = velkor.Frame(x=0.4, y=0.2, z=0.3)
C = velkor.Frame(x=0.6, y=0.2, z=0.3)


def translations(frames):
    return [frame.translation for frame in frames]


def test_path_type_is_an_abstract_base():
    with pytest.raises(TypeError):
        velkor.PathType()
    for path in [velkor.LinearPath(A, B), velkor.CircularPath(A, 0.5, [0.4, 0.1, 0.3], [0, 0, 1]),
                 velkor.BlendedPath([A, B, C]), velkor.ArbitraryPath([A])]:
        assert isinstance(path, velkor.PathType)


@pytest.mark.parametrize("velocity, delta_time", [(0.0, 0.0), (0.3, 0.002), (-1.0, 5.0)])
def test_arbitrary_path_returns_its_frames_whatever_it_is_asked(velocity, delta_time):
    path = velkor.ArbitraryPath([A, B, C])
    assert translations(path.calculate_path(velocity, delta_time)) == translations([A, B, C])
    assert velkor.ArbitraryPath([]).calculate_path(velocity, delta_time) == []
    motion = velkor.PathFollowingMotion(path)
    assert translations(motion.calculate_path(delta_time)) == translations([A, B, C])


def test_arbitrary_path_copies_the_frames():
    frames = [A, B]
    path = velkor.ArbitraryPath(frames)
    frames.append(C)
    assert len(path.path) == 2
    path.path = [C]
    assert translations(path.calculate_path(1.0, 1.0)) == [C.translation]
    with pytest.raises(TypeError):
        velkor.ArbitraryPath([A, None])


@pytest.mark.parametrize("make, attribute", [(lambda frames: velkor.BlendedPath(frames, 0.01), "waypoints"),
                                             (velkor.ArbitraryPath, "path")], ids=["blended", "arbitrary"])
def test_frame_lists_are_views_of_the_path_frames(make, attribute):
    path = make([A, B, C])
    first = getattr(path, attribute)[0]
    assert first.translation == A.translation and getattr(path, attribute)[0] is first
    # A frame has nothing to set: the view shows what is assigned to the list while it keeps its length.
    setattr(path, attribute, [C, B, A])
    assert first.translation == C.translation
    # A list of another length: the view keeps the frame it showed, on its own.
    setattr(path, attribute, [B])
    filling = reuse_freed_memory()
    assert first.translation == C.translation and translations(getattr(path, attribute)) == [B.translation]
    kept = getattr(make([A, B]), attribute)[1]  # a view keeps its path alive
    filling = reuse_freed_memory()
    assert (kept.translation, len(filling)) == (B.translation, 800)


def test_arbitrary_path_refuses_a_frame_that_is_no_rigid_transform():
    # Each frame is a pose for the tool: a mirrored one is no pose.
    mirrored = list(B.matrix)
    mirrored[8:11] = [-value for value in mirrored[8:11]]
    path = velkor.ArbitraryPath([A, velkor.Frame.from_matrix(mirrored), C])
    with pytest.raises(velkor.VelkorError) as raised:
        path.calculate_path(0.3, 0.002)
    assert str(raised.value) == ("\n[velkor.exception.planner]\n\tThe frame '1' of a path must be a rigid transform (an "
                                 "orthonormal rotation and a translation within 10000 m of the origin).\n")


def test_linear_path_frames_lie_one_period_apart_at_the_speed():
    path = velkor.LinearPath(A, B)
    frames = path.calculate_path(0.1, 0.01)
    assert translations(frames[:1]) == [A.translation]
    steps = [frames[i].translational_distance(frames[i + 1]) for i in range(len(frames) - 1)]
    assert max(steps) == pytest.approx(0.001) and len(frames) == 201
    path.start = C
    assert path.start.translation == C.translation
    with pytest.raises(velkor.VelkorError, match="velkor.exception."):
        velkor.LinearPath(A, A).calculate_path(0.1, 0.01)


def test_circular_path_constructors():
    given = velkor.CircularPath(A, 0.5, [0.4, 0.1, 0.3], [0, 0, 2])
    assert (given.theta, given.center, given.normal, given.keep_tool_to_surface_orientation) == (
        0.5, [0.4, 0.1, 0.3], [0.0, 0.0, 2.0], False)
    derived = velkor.CircularPath(A, C, B.translation, True)  # a quarter circle about B
    assert derived.theta == pytest.approx(math.pi / 2) and math.hypot(*derived.normal) == pytest.approx(1.0)
    assert not hasattr(derived, "goal")
    end = derived.calculate_path(0.1, 0.01)[-1]
    assert end.translation == pytest.approx(C.translation)


def test_blended_path_radius_given_or_derived():
    assert velkor.BlendedPath([A, B, C], 0.05).blend_radius == 0.05
    assert velkor.BlendedPath([A, B, C], True).keep_tool_to_surface_orientation
    assert velkor.BlendedPath([A, B, C]).blend_radius == pytest.approx(0.2 * 0.2)


def test_path_following_motion_shares_its_path():
    path = velkor.LinearPath(A, B)
    motion = velkor.PathFollowingMotion(path)
    assert (motion.name, motion.robot, motion.robot_arm()) == ("", None, None)
    assert (motion.velocity, motion.feasible_velocity, motion.soft_failure) == (50.0, 50.0, True)
    assert motion.path_type is path
    circle = velkor.CircularPath(A, 0.5, [0.4, 0.1, 0.3], [0, 0, 1])
    motion = velkor.PathFollowingMotion("named", circle, 0.2)
    assert motion.path_type is circle and isinstance(motion.path_type, velkor.CircularPath)
    motion.velocity = 0.4
    assert motion.feasible_velocity == 0.2
    assert translations(motion.calculate_path(0.01)) == translations(circle.calculate_path(0.2, 0.01))
    motion.feasible_velocity = 0.1
    assert translations(motion.calculate_path(0.01)) == translations(circle.calculate_path(0.1, 0.01))
    circle.theta = 0.25  # the motion follows the very path object
    assert translations(motion.calculate_path(0.01)) == translations(circle.calculate_path(0.1, 0.01))


def test_path_following_motion_without_a_path():
    motion = velkor.PathFollowingMotion()
    assert (motion.name, motion.path_type, motion.velocity) == ("", None, 50.0)
    with pytest.raises(velkor.VelkorError, match="needs a path"):
        motion.calculate_path(0.01)
    with pytest.raises(TypeError):
        velkor.PathFollowingMotion(None, None, velkor.LinearPath(A, B))


def test_a_path_following_motion_without_a_path_is_refused_when_planned():
    robot = velkor.robots.UniversalUR5e()
    for motion in [velkor.PathFollowingMotion(robot, None, 0.1), velkor.PathFollowingMotion("lost", robot, None)]:
        assert motion.path_type is None and motion.robot is not None
        with pytest.raises(velkor.VelkorError, match="needs a path"):
            velkor.Planner(robot).plan(motion)


def test_a_path_following_motion_along_an_empty_path_says_so():
    robot = velkor.robots.UniversalUR5e()
    emptied = velkor.BlendedPath([A, B])
    emptied.waypoints = []
    for name, path in [("bare", velkor.ArbitraryPath([])), ("", emptied)]:
        with pytest.raises(velkor.VelkorError) as raised:
            velkor.Planner(robot).plan(velkor.PathFollowingMotion(name, robot, path, 0.1))
        assert str(raised.value) == f"\n[velkor.exception.planner]\n\tThe path of the motion '{name}' is empty.\n"


def test_low_level_motion_defaults_and_views():
    motion = velkor.LowLevelMotion("named")
    assert (motion.name, motion.robot, motion.start.position, motion.goal.position) == ("named", None, [], [])
    assert (motion.intermediate_positions, motion.minimum_duration) == ([], None)
    assert (motion.control_interface, motion.synchronization, motion.duration_discretization) == (
        velkor.LowLevelMotion.Position, velkor.LowLevelMotion.Phase, velkor.LowLevelMotion.Continuous)
    motion.start.position = [0.1, 0.2]
    assert motion.start.position == [0.1, 0.2]
    motion.intermediate_positions.append([0.0])
    assert motion.intermediate_positions == []
    motion.minimum_duration = 2.5
    assert motion.minimum_duration == 2.5
    motion.minimum_duration = None
    assert motion.minimum_duration is None
    with pytest.raises(AttributeError):
        motion.robot = None


def test_low_level_enumerations():
    kind = velkor.LowLevelMotion
    assert kind.Velocity == 1 and int(kind.TimeIfNecessary) == 2
    assert kind.Discrete is kind.DurationDiscretization.Discrete
    assert getattr(kind, "None") is kind.Synchronization.__members__["None"]
    assert list(kind.Synchronization.__members__) == ["Phase", "Time", "TimeIfNecessary", "None"]
    assert kind.ControlInterface(7) != kind.Position  # no range check, and no crash


@pytest.mark.parametrize("make_robot, is_arm", [(velkor.robots.UniversalUR5e, True),
                                                 (velkor.robots.ABBYuMiIRB14000, False)], ids=["arm", "dual-arm"])
def test_motions_hold_their_own_copy_of_the_robot(make_robot, is_arm):
    robot = make_robot()
    following = velkor.PathFollowingMotion(robot, velkor.LinearPath(A, B), 0.2)
    low_level = velkor.LowLevelMotion("named", robot)
    for motion in [following, low_level]:
        assert motion.robot.model == robot.model and motion.robot is not robot
    assert (following.robot_arm() is following.robot) if is_arm else (following.robot_arm() is None)
    assert velkor.PathFollowingMotion(None, velkor.LinearPath(A, B)).robot is None
    following.robot = robot  # replaces the copy
    assert following.robot is robot
