"""Robots and arms: construction only through models, text form, limits, TCP and kinematics, obstacles of the arm."""

import copy
import gc
import math
import pickle

import numpy as np
import pytest

import velkor
from memory_reuse import reuse_freed_memory

Q = [0.3, -1.2, 1.4, -0.5, 1.1, 0.2]


def ur5e():
    return velkor.Robot.from_model("universal_ur5e")


def matrix(frame):
    return np.array(frame.matrix).reshape(4, 4).T  # stored column by column


def test_robot_classes_have_no_constructor():
    for cls in [velkor.Robot, velkor.RobotArm]:
        with pytest.raises(TypeError):
            cls()
    assert velkor.Robot.__doc__ == "" and velkor.RobotArm.__doc__ == ""


def test_from_model_and_text_form():
    arm = ur5e()
    assert isinstance(arm, velkor.RobotArm)
    assert (arm.model, arm.degrees_of_freedom, arm.number_joints, len(arm.default_position)) == ("universal_ur5e", 6, 6, 6)
    arm.name = "left arm"
    assert repr(arm) == "<velkor.Robot with name=left arm>"
    with pytest.raises(velkor.exceptions.VelkorLoadProjectError):
        velkor.Robot.from_model("no_such_robot")


def test_limits_read_write_and_speed():
    arm = ur5e()
    nominal = np.array(arm.max_velocity)
    assert (nominal > 0).all() and len(arm.min_position) == 6
    arm.set_speed(0.5)
    np.testing.assert_allclose(arm.max_velocity, 0.5 * nominal)
    with pytest.raises(velkor.VelkorError):
        arm.set_speed(1.5)
    arm.max_velocity = [1.0] * 6
    assert arm.max_velocity == [1.0] * 6
    values = arm.max_jerk
    values[0] = -1.0
    assert arm.max_jerk[0] != -1.0  # a list read is a copy
    for name in ["min_position", "max_position", "max_velocity", "max_acceleration", "max_jerk"]:
        before = getattr(arm, name)
        for wrong in [[1.0] * 5, [1.0] * 7]:
            with pytest.raises(velkor.VelkorError, match=r"different degrees of freedom \(%d\) than the robot \(6\)" % len(wrong)):
                setattr(arm, name, wrong)
        # Values that leave nothing to plan (a motion with them pickled but did not load).
        rate = name.startswith("max_") and name != "max_position"
        for value in [math.nan] + ([0.0, -1.0] if rate else []):
            wrong = [1.0, value, 1.0, 1.0, 1.0, 1.0]
            with pytest.raises(velkor.VelkorError, match=r"must be %s at every joint \(joint 2 is not\)\." %
                               ("positive" if rate else "a number")):
                setattr(arm, name, wrong)
        assert getattr(arm, name) == before
    # Position limits beyond the other one leave no position to plan (a motion
    # with them pickled but did not load); moving both one after the other works.
    low, high = arm.min_position, arm.max_position
    with pytest.raises(velkor.VelkorError, match=r"must be no higher than the maximum position \[.*\] at every joint "
                                                 r"\(joint 2 is not\)\."):
        arm.min_position = [low[0], high[1] + 0.1] + low[2:]
    with pytest.raises(velkor.VelkorError, match=r"must be no lower than the minimum position \[.*\] at every joint "
                                                 r"\(joint 3 is not\)\."):
        arm.max_position = high[:2] + [low[2] - 0.1] + high[3:]
    assert (arm.min_position, arm.max_position) == (low, high)
    arm.min_position = low[:1] + [high[1]] + low[2:]  # a joint held at one value
    assert arm.min_position[1] == arm.max_position[1]


def test_limits_of_a_two_armed_robot_are_read_only():
    yumi = velkor.Robot.from_model("abb_yumi_irb14000")
    assert not isinstance(yumi, velkor.RobotArm)
    assert len(yumi.max_velocity) == 14
    with pytest.raises(AttributeError):
        yumi.max_velocity = [1.0] * 14


def test_tcp_forward_and_inverse_kinematics():
    arm = ur5e()
    assert matrix(arm.tcp).tolist() == matrix(arm.tcp_position).tolist()
    tcp = arm.calculate_tcp(Q)
    np.testing.assert_array_equal(matrix(arm.tcp), matrix(tcp))
    np.testing.assert_array_equal(matrix(arm.tcp_position), matrix(tcp))

    solution = arm.inverse_kinematics(tcp, Q)
    np.testing.assert_allclose(solution, Q, atol=1e-6)
    alone = arm.inverse_kinematics(tcp)
    assert alone == arm.inverse_kinematics(tcp=tcp, reference_config=None)
    np.testing.assert_allclose(matrix(arm.calculate_tcp(alone)), matrix(tcp), atol=1e-6)
    by_waypoint = arm.inverse_kinematics(velkor.CartesianWaypoint(tcp, Q))
    np.testing.assert_allclose(by_waypoint, Q, atol=1e-6)
    assert arm.inverse_kinematics(velkor.Frame(x=5.0)) is None  # out of reach

    # Translational TCP speed: the finite difference of the TCP position.
    dq = np.array([0.2, -0.1, 0.3, 0.0, 0.1, -0.2])
    h = 1e-7
    ahead = matrix(arm.calculate_tcp((np.array(Q) + h * dq).tolist()))[:3, 3]
    here = matrix(arm.calculate_tcp(Q))[:3, 3]
    speed = arm.calculate_tcp_speed(Q, dq.tolist())
    assert speed == pytest.approx(np.linalg.norm(ahead - here) / h, rel=1e-5)


@pytest.mark.parametrize(
    "call",
    [
        lambda arm: arm.calculate_tcp(Q[:5]),
        lambda arm: arm.calculate_tcp(Q + [0.0]),
        lambda arm: arm.calculate_tcp_speed(Q, Q[:5]),
        lambda arm: arm.calculate_tcp_speed(Q[:5], Q),
        lambda arm: arm.inverse_kinematics(velkor.Frame(), Q[:5]),
        lambda arm: arm.inverse_kinematics(velkor.CartesianWaypoint(velkor.Frame(), Q[:2])),
    ],
    ids=["tcp short", "tcp long", "speed short velocity", "speed short position", "ik reference",
         "ik waypoint reference"],
)
def test_joint_vectors_of_another_length_raise(call):
    with pytest.raises(velkor.VelkorError, match="different degrees of freedom"):
        call(ur5e())


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf], ids=["nan", "inf", "-inf"])
def test_inverse_kinematics_refuses_a_reference_that_is_not_finite(value):
    arm = ur5e()
    tcp = arm.calculate_tcp(Q)
    reference = list(Q)
    reference[2] = value
    with pytest.raises(velkor.VelkorError, match=r"Reference configuration \[.*\] is not finite\."):
        arm.inverse_kinematics(tcp, reference)
    with pytest.raises(velkor.VelkorError, match="is not finite"):
        arm.inverse_kinematics(velkor.CartesianWaypoint(tcp, reference))


def test_base_and_flange_to_tcp():
    arm = ur5e()
    before = matrix(arm.calculate_tcp(Q))
    arm.base = velkor.Frame(x=1.0, z=0.5)
    assert arm.base.translation == [1.0, 0.0, 0.5]
    moved = matrix(arm.calculate_tcp(Q))
    np.testing.assert_allclose(moved[:3, 3], before[:3, 3] + [1.0, 0.0, 0.5], atol=1e-12)

    copy_of_field = arm.flange_to_tcp
    arm.flange_to_tcp = velkor.Frame(z=0.1)
    assert copy_of_field.translation == [0.0, 0.0, 0.0]
    assert arm.flange_to_tcp.translation == [0.0, 0.0, 0.1]
    with pytest.raises(TypeError):
        arm.base = None


@pytest.mark.parametrize("field", ["base", "flange_to_tcp"])
@pytest.mark.parametrize("column,factor", [(2, -1.0), (0, 1.5), (1, math.nan)])
def test_base_and_flange_to_tcp_refuse_a_frame_that_is_no_rigid_transform(field, column, factor):
    # A mirrored, scaled or broken rotation would distort every TCP frame
    # (a numeric solver then answered poses with mirrored ones).
    arm = velkor.Robot.from_model("franka_panda")
    values = matrix(velkor.Frame(x=0.1, z=0.2, a=0.3))
    values[:3, column] *= factor
    wrong = velkor.Frame.from_matrix(list(values.T.flatten()))
    before = matrix(arm.calculate_tcp(arm.default_position))
    message = ("The %s of robot '%s' must be a rigid transform (an orthonormal rotation and a translation within "
               "10000 m of the origin)." % ("base" if field == "base" else "flange-to-TCP frame", arm.name))
    with pytest.raises(velkor.VelkorError) as raised:
        setattr(arm, field, wrong)
    assert str(raised.value) == "\n[velkor.exception.robot]\n\t%s\n" % message
    np.testing.assert_array_equal(matrix(arm.calculate_tcp(arm.default_position)), before)


def test_link_obstacles_are_views_that_keep_the_arm_alive():
    arm = ur5e()
    links = arm.link_obstacles
    assert len(links) == 7 and all(isinstance(link, velkor.Obstacle) for link in links)
    links[2].name = "renamed"
    assert arm.link_obstacles[2].name == "renamed"
    hull = links[2].collision
    vertices = hull.vertices

    replacement = [velkor.Sphere(0.1)] * 7  # shapes convert to obstacles
    arm.link_obstacles = replacement
    assert links[2].name == "sphere"  # the view sees the assignment
    filling = reuse_freed_memory()  # the hull read before keeps the mesh it showed
    assert (hull.vertices, len(filling)) == (vertices, 800)
    for wrong in [[], [velkor.Sphere(0.1)] * 8]:
        with pytest.raises(velkor.VelkorError, match="7 link obstacles"):
            arm.link_obstacles = wrong

    view = arm.link_obstacles[1]
    del arm, links
    gc.collect()
    assert view.name == "sphere" and view.collision.radius == pytest.approx(0.1)


def test_optional_obstacles():
    arm = ur5e()
    assert arm.end_effector_obstacle is None and arm.item_obstacle is None
    arm.end_effector_obstacle = velkor.Box(0.1, 0.1, 0.2)
    arm.item_obstacle = velkor.Obstacle("item", velkor.Sphere(0.05))
    assert arm.end_effector_obstacle.name == "box" and arm.item_obstacle.name == "item"
    read = arm.item_obstacle
    arm.item_obstacle = None
    assert arm.item_obstacle is None
    assert read.name == "item"  # what was read stays valid after the arm's obstacle is cleared


@pytest.mark.parametrize("name", ["end_effector_obstacle", "item_obstacle"])
def test_optional_obstacles_are_views_of_the_arm_obstacle(name):
    arm = ur5e()
    setattr(arm, name, velkor.Obstacle("tool", velkor.Box(0.1, 0.1, 0.2)))
    view = getattr(arm, name)
    assert getattr(arm, name) is view and view.robot is None
    view.name = "gripper"
    view.collision = velkor.Sphere(0.25)
    assert getattr(arm, name).name == "gripper" and getattr(arm, name).collision.radius == 0.25

    # An obstacle assigned anew takes the place of the old one: the view shows it.
    setattr(arm, name, velkor.Obstacle("other", velkor.Cylinder(0.5, 0.75)))
    shape = view.collision
    assert (view.name, shape.length) == ("other", 0.75)

    # Clearing it: the view and the shape read from it keep what they showed, on their own.
    setattr(arm, name, None)
    filling = reuse_freed_memory()
    assert (view.name, view.collision.radius, shape.radius, shape.length) == ("other", 0.5, 0.5, 0.75)
    view.name = "gone"
    assert getattr(arm, name) is None
    setattr(arm, name, velkor.Box(1, 1, 1))
    assert (view.name, getattr(arm, name).name, len(filling)) == ("gone", "box", 800)

    # A view keeps its arm alive and serves where the library takes a shared obstacle.
    kept = getattr(arm, name)
    environment = velkor.Environment(ur5e())
    environment.remove_obstacle(kept)  # taken as a shared obstacle; it is none of the environment's
    assert environment.get_obstacles() == []
    del arm
    filling = reuse_freed_memory()
    assert (kept.name, kept.collision.x) == ("box", 1.0)


@pytest.mark.parametrize(
    "make",
    [velkor.State, ur5e, lambda: velkor.Robot.from_model("abb_yumi_irb14000"), lambda: velkor.Environment(ur5e())],
    ids=["State", "RobotArm", "DualArm", "Environment"],
)
def test_only_trajectories_pickle(make):
    value = make()
    for refuse in [pickle.dumps, lambda v: pickle.dumps(v, 0), copy.copy, copy.deepcopy]:
        with pytest.raises(TypeError):
            refuse(value)


def test_link_obstacles_name_their_arm():
    arm = ur5e()
    assert all(link.robot is arm for link in arm.link_obstacles)

    # A copy of a link obstacle outlives its arm, kept on its own, given to
    # another arm or to an environment: then it names no robot (it read freed
    # memory, crashing or naming whatever robot lived there next).
    first = ur5e()
    kept = first.link_obstacles[1].with_origin(velkor.Frame())
    other = ur5e()
    other.link_obstacles = first.link_obstacles
    environment = velkor.Environment(ur5e())
    environment.add_obstacle(first.link_obstacles[2])
    assert kept.robot is first and other.link_obstacles[1].robot is first
    del first
    gc.collect()
    newcomers = [velkor.Robot.from_model("franka_panda") for _ in range(3)]
    assert kept.robot is None
    assert other.link_obstacles[1].robot is None
    assert all(obstacle.robot is None for obstacle in environment.get_obstacles())
    assert len(newcomers) == 3
