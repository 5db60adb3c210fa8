"""Environments: robots by name and identity, obstacles, collision checks of joint positions and tool poses."""

import numpy as np
import pytest

import velkor
import _velkor_testing as testing
from velkor.robots import FrankaPanda, UniversalUR5e

Q = [0.3, -1.2, 1.4, -0.5, 1.1, 0.2]


def specify_robot_message(count):
    return r"Please specify the robot, as there are '%d' in the environment\." % count


def ur5e_scene():
    robot = UniversalUR5e()
    return robot, velkor.Environment(robot)


def tcp_translation(robot, q):
    return np.array(robot.calculate_tcp(q).matrix).reshape(4, 4).T[:3, 3]


def test_one_robot_is_handed_back_as_the_same_object():
    robot = UniversalUR5e()
    environment = velkor.Environment(robot)
    assert environment.default_robot is robot
    assert environment.get_robot() is robot and environment.get_robot(robot.name) is robot
    assert environment.get_robots() == [robot] and environment.safety_margin == 0.0
    assert velkor.Environment(FrankaPanda(), 0.25).safety_margin == 0.25
    with pytest.raises(velkor.VelkorError, match="Could not find robot with name 'nobody'"):
        environment.get_robot("nobody")


def test_set_of_robots():
    a, b = UniversalUR5e(), FrankaPanda()
    a.name, b.name = "zeta", "alpha"
    environment = velkor.Environment(frozenset([a, b]))
    assert environment.get_robots() == [b, a]  # by name
    assert {a.id, b.id} == {1024, 1025}
    for call in [lambda: environment.default_robot, lambda: environment.get_robot(),
                 lambda: environment.check_collision([0.0] * 6)]:
        with pytest.raises(velkor.VelkorError, match=specify_robot_message(2)):
            call()

    twin = UniversalUR5e()
    twin.name = "zeta"
    with pytest.raises(velkor.VelkorError, match="Two robots have the same name 'zeta'."):
        velkor.Environment({a, twin})


@pytest.mark.parametrize(
    "make",
    [
        lambda robot: velkor.Environment([robot]),
        lambda robot: velkor.Environment(None),
        lambda robot: velkor.Environment({robot, None}),
        lambda robot: velkor.Environment({robot, "robot"}),
        lambda robot: velkor.Environment(robot).update_joint_position(None, Q),
        lambda robot: velkor.Environment(robot).check_collision(None, Q),
        lambda robot: velkor.Environment(robot).remove_obstacle(None),
        lambda robot: velkor.Environment(robot).update_depth_map(None),
    ],
    ids=["list", "None", "None in set", "text in set", "update None", "check None", "remove None", "depth map None"],
)
def test_refused_arguments_are_type_errors(make):
    with pytest.raises(TypeError):
        make(UniversalUR5e())


@pytest.mark.parametrize(
    "shape, name",
    [
        (velkor.Box(0.1, 0.2, 0.3), "box"),
        (velkor.Capsule(0.1, 0.2), "capsule"),
        (velkor.Convex([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], [[1, 2, 3], [1, 2, 4], [1, 3, 4], [2, 3, 4]]),
         "convex"),
        (velkor.Cylinder(0.1, 0.2), "cylinder"),
        (velkor.DepthMap([[0.1, 0.1], [0.1, 0.1]], 1.0, 1.0), "depth-map"),
        (velkor.Sphere(0.1), "sphere"),
    ],
    ids=lambda v: v if isinstance(v, str) else "",
)
def test_add_obstacle_per_shape(shape, name):
    _, environment = ur5e_scene()
    unnamed = environment.add_obstacle(shape, velkor.Frame(x=3.0))
    assert (unnamed.name, unnamed.color, unnamed.safety_margin) == (name, "000000", 0.0)
    assert unnamed.origin.translation == [3.0, 0.0, 0.0]
    named = environment.add_obstacle("mine", shape, color="ff0000", safety_margin=0.5)
    assert (named.name, named.color, named.safety_margin) == ("mine", "ff0000", 0.5)
    assert environment.get_obstacle("mine") is named
    assert environment.get_obstacles() == [unnamed, named]


def test_add_obstacle_stores_a_copy_and_remove_takes_it_out_of_the_checks():
    robot, environment = ur5e_scene()
    assert environment.check_collision(robot, Q) is False
    given = velkor.Obstacle("ball", velkor.Sphere(0.05), velkor.Frame(*tcp_translation(robot, Q)))
    given.tags = ["target"]
    stored = environment.add_obstacle(given)
    assert stored is not given
    assert (stored.name, stored.color, stored.tags, stored.origin.matrix, stored.collision.radius) == (
        given.name, given.color, given.tags, given.origin.matrix, given.collision.radius)
    assert environment.get_obstacles_by_tag("target") == [stored]
    assert environment.check_collision(robot, Q) is True
    assert environment.check_collision(Q) is True
    environment.remove_obstacle(stored)
    assert environment.get_obstacles() == [] and environment.check_collision(robot, Q) is False
    with pytest.raises(velkor.VelkorError, match="Could not find obstacle with name 'ball'"):
        environment.get_obstacle("ball")
    # A link obstacle of the robot is no obstacle of the environment: nothing
    # to remove (the view could not even be passed), and the arm keeps it.
    link = robot.link_obstacles[1]
    environment.remove_obstacle(link)
    environment.update_depth_map(link)
    assert robot.link_obstacles[1].name == link.name and link.robot is robot


def test_moved_obstacles_count_after_update_fixed_obstacles():
    robot, environment = ur5e_scene()
    ball = environment.add_obstacle(velkor.Sphere(0.05), velkor.Frame(x=3.0))
    assert environment.check_collision(robot, Q) is False
    ball.origin = velkor.Frame(*tcp_translation(robot, Q))
    assert environment.check_collision(robot, Q) is False  # not seen before the update
    environment.update_fixed_obstacles()
    assert environment.check_collision(robot, Q) is True


def test_joint_position_checks_move_the_robot_and_check_the_length():
    robot, environment = ur5e_scene()
    environment.check_collision(robot, Q)
    np.testing.assert_allclose(robot.tcp.matrix, robot.calculate_tcp(Q).matrix)
    environment.update_joint_position(robot, [0.0] * 6)
    np.testing.assert_allclose(robot.tcp.matrix, robot.calculate_tcp([0.0] * 6).matrix)
    for call in [lambda: environment.check_collision(robot, Q + [0.0]), lambda: environment.check_collision(Q[:5]),
                 lambda: environment.update_joint_position(robot, Q[:5])]:
        with pytest.raises(velkor.VelkorError, match=r"Joint position has different degrees of freedom \(\d\) than the robot \(6\)"):
            call()


def test_tool_pose_checks():
    robot, environment = ur5e_scene()
    tcp = robot.calculate_tcp(Q)
    free = [environment.check_collision(robot, tcp), environment.check_collision(robot, tcp, Q),
            environment.check_collision(tcp), environment.check_collision(tcp=tcp, reference_config=Q),
            environment.check_collision(velkor.CartesianWaypoint(tcp, Q)),
            environment.check_collision(robot, velkor.CartesianWaypoint(tcp))]
    assert free == [False] * 6
    assert environment.check_collision(velkor.Frame(x=5.0)) is True  # out of reach
    environment.add_obstacle(velkor.Sphere(0.05), velkor.Frame(*tcp_translation(robot, Q)))
    assert environment.check_collision(robot, tcp, Q) is True
    with pytest.raises(velkor.VelkorError, match="only supported for single arm robots"):
        environment.check_collision(None, tcp)
    with pytest.raises(velkor.VelkorError, match="only supported for single arm robots"):
        velkor.Environment(velkor.robots.ABBYuMiIRB14000()).check_collision(velkor.Frame())


def test_collision_free_joint_position_nearby():
    robot, environment = ur5e_scene()
    assert environment.get_collision_free_joint_position_nearby(Q) == Q
    environment.add_obstacle(velkor.Sphere(0.02), velkor.Frame(*tcp_translation(robot, Q)))
    nearby = environment.get_collision_free_joint_position_nearby(Q, robot)
    assert nearby is not None and nearby != Q
    assert environment.check_collision(robot, nearby) is False
    assert np.abs(np.array(nearby) - Q).max() < 0.5


def test_waypoints_and_cameras_of_an_empty_scene():
    _, environment = ur5e_scene()
    assert environment.get_waypoints() == [] and environment.get_waypoints_by_tag("x") == []
    assert environment.get_waypoint_by_tag("x") is None
    with pytest.raises(velkor.VelkorError, match="Could not find waypoint with name 'home'"):
        environment.get_waypoint("home")
    with pytest.raises(velkor.VelkorError, match="Please specify the camera, as there are '0' in the environment."):
        environment.get_camera()


def test_waypoints_come_back_as_copies_in_their_own_kind():
    _, environment = ur5e_scene()
    testing.add_waypoints(environment)
    waypoints = environment.get_waypoints()
    assert [type(w) for w in waypoints] == [list, velkor.Waypoint, velkor.Region, velkor.CartesianWaypoint]
    assert waypoints[0] == [0.1, 0.2, 0.3, 0.4, 0.5, 0.6]
    home = environment.get_waypoint("b_home")
    assert home.tags == ["rest"] and home.position[1] == -1.57
    home.position = [0.0] * 6
    assert environment.get_waypoint("b_home").position[1] == -1.57  # a copy
    assert environment.get_waypoint_by_tag("DROP").min_position == [-0.1] * 6  # tags are case-insensitive
    assert [type(w) for w in environment.get_waypoints_by_tag("rest")] == [velkor.Waypoint, velkor.Region]
