"""The sub-module robots: every catalogue model by class and by key, the dual arms and the custom robot."""

import math
import pathlib
import pickle

import numpy as np
import pytest

import velkor
from velkor.robots import CustomRobot, DualArm
from memory_reuse import reuse_freed_memory

ARM_URDF = pathlib.Path(__file__).resolve().parents[2] / "tests" / "robots" / "urdf" / "arm.urdf"

CATALOGUE = [
    ("ABBIRB1200590", "abb_irb1200_5_90", 6),
    ("ABBIRB1300714", "abb_irb1300_7_14", 6),
    ("ABBIRB1600612", "abb_irb1600_6_12", 6),
    ("ABBIRB460060205", "abb_irb4600_60_205", 6),
    ("ABBIRB6700150320", "abb_irb6700_150_320", 6),
    ("FanucLR10iA10", "fanuc_lr_10ia10", 6),
    ("FanucLRMate200iD7L", "fanuc_lrmate200id7l", 6),
    ("FanucM20iB25", "fanuc_m_20ib25", 6),
    ("FanucM710iC45M", "fanuc_m_710ic45m", 6),
    ("FrankaPanda", "franka_panda", 7),
    ("KinovaGen37DoF", "kinova_gen3_7dof", 7),
    ("KukaIiwa7", "kuka_iiwa7", 7),
    ("KukaKR6R700sixx", "kuka_kr6_r700_sixx", 6),
    ("KukaKR70R2100", "kuka_kr70_r2100", 6),
    ("MecademicMeca500", "mecademic_meca500", 6),
    ("UfactoryXArm7", "ufactory_xarm7", 7),
    ("UniversalUR5e", "universal_ur5e", 6),
    ("UniversalUR10", "universal_ur10", 6),
    ("UniversalUR10e", "universal_ur10e", 6),
    ("UniversalUR20", "universal_ur20", 6),
    ("YaskawaGP12", "yaskawa_gp12", 6),
    ("YaskawaGP50", "yaskawa_gp50", 6),
    ("YaskawaHC10", "yaskawa_hc10", 6),
    ("YaskawaHC20", "yaskawa_hc20", 6),
]


def test_module_and_registration_order():
    assert velkor.robots.__name__ == "velkor.robots"
    assert velkor.robots.__doc__ == "Robots sub-module of the Velkor Library."
    names = [name for name in vars(velkor.robots) if not name.startswith("__")]
    assert names == ["DualArm"] + [row[0] for row in CATALOGUE] + ["ABBYuMiIRB14000", "CustomRobot"]


@pytest.mark.parametrize("class_name, key, dof", CATALOGUE, ids=[row[0] for row in CATALOGUE])
def test_catalogue_model(class_name, key, dof):
    cls = getattr(velkor.robots, class_name)
    assert cls.__bases__ == (velkor.RobotArm,) and cls.__doc__ is None
    for robot in [cls(), velkor.Robot.from_model(key)]:
        assert type(robot) is cls
        assert (robot.model, robot.degrees_of_freedom, len(robot.link_obstacles)) == (key, dof, dof + 1)
        lower, upper = np.array(robot.min_position), np.array(robot.max_position)
        assert lower.shape == upper.shape == (dof,) and (lower < upper).all()
        assert (np.array(robot.max_velocity) > 0).all()
        # The TCP round trip through inverse kinematics, checked on the TCP matrices.
        q = (0.5 * (np.clip(lower, -3, 3) + np.clip(upper, -3, 3)) + 0.1).tolist()
        tcp = robot.calculate_tcp(q)
        solution = robot.inverse_kinematics(tcp, q)
        assert solution is not None
        np.testing.assert_allclose(robot.calculate_tcp(solution).matrix, tcp.matrix, atol=1e-5)
    with pytest.raises(TypeError):
        cls(1)


def test_yumi_and_its_arms():
    yumi = velkor.robots.ABBYuMiIRB14000()
    assert isinstance(yumi, DualArm) and not isinstance(yumi, velkor.RobotArm)
    assert (yumi.model, len(yumi.max_velocity)) == ("abb_yumi_irb14000", 14)
    for arm in [yumi.left, yumi.right]:
        assert type(arm) is velkor.robots.ABBYuMiIRB14000.Arm
        assert (arm.model, arm.degrees_of_freedom) == ("abb_yumi_irb14000_arm", 7)
    assert yumi.left is yumi.left  # the arm is handed out as one object
    assert type(velkor.Robot.from_model("abb_yumi_irb14000")) is velkor.robots.ABBYuMiIRB14000
    with pytest.raises(TypeError):
        velkor.robots.ABBYuMiIRB14000.Arm()


@pytest.mark.parametrize(
    "make", [velkor.robots.ABBYuMiIRB14000, lambda: DualArm(velkor.robots.UniversalUR5e(), velkor.robots.UniversalUR5e())],
    ids=["YuMi", "dual arm"])
def test_an_arms_new_base_is_its_mounting_on_the_moved_body(make):
    robot = make()
    robot.base = velkor.Frame(x=1.0, z=0.5, c=0.3)
    for arm in [robot.left, robot.right]:
        q = arm.default_position
        before = np.array(arm.calculate_tcp(q).matrix)
        arm.base = arm.base  # the same mounting: nothing moves
        np.testing.assert_allclose(arm.calculate_tcp(q).matrix, before, atol=1e-12)
        # 0.2 m further along the mounting's own x axis, wherever the body is.
        mounting = arm.base
        arm.base = mounting * velkor.Frame(x=0.2)
        moved = np.reshape(arm.calculate_tcp(q).matrix, (4, 4)).T
        shift = np.reshape(before, (4, 4)).T
        base_world = np.reshape((robot.base * mounting).matrix, (4, 4)).T
        np.testing.assert_allclose(moved[:3, 3] - shift[:3, 3], 0.2 * base_world[:3, 0], atol=1e-12)


@pytest.mark.parametrize(
    "make_right, name, left_name, right_name, dof",
    [
        (velkor.robots.UniversalUR5e, "DualArm: UniversalUR5e - UniversalUR5e", "UniversalUR5e (Left)",
         "UniversalUR5e (Right)", 12),
        (velkor.robots.FrankaPanda, "DualArm: UniversalUR5e - FrankaPanda", "UniversalUR5e", "FrankaPanda", 13),
    ],
    ids=["same names", "different names"],
)
def test_dual_arm_names_and_shares_its_arms(make_right, name, left_name, right_name, dof):
    left, right = velkor.robots.UniversalUR5e(), make_right()
    dual = DualArm(left, right)
    assert (dual.model, dual.name, left.name, right.name) == ("dual_arm", name, left_name, right_name)
    assert dual.left is left and dual.right is right
    assert right.id == left.id + 1 == dual.id + 1
    assert len(dual.max_jerk) == dof
    assert dual.control_rate == left.control_rate
    for arguments in [(None, right), (left, None)]:
        with pytest.raises(TypeError):
            DualArm(*arguments)
    with pytest.raises(velkor.VelkorError, match="needs two different arms"):
        DualArm(left, left)


def test_custom_robot_constructors():
    same = CustomRobot(6)
    assert (same.model, same.degrees_of_freedom, same.number_joints, same.child) == ("custom", 6, 6, None)
    assert same.map_dofs_to_joints == same.map_joints_to_dofs == list(range(6))
    assert same.joint_types == [CustomRobot.JointType.Revolute] * 6
    assert len(same.link_translations) == 7 and len(same.joint_axes) == 6 and len(same.config_joint_names) == 6

    more = CustomRobot(6, 7)
    assert (more.map_dofs_to_joints, more.map_joints_to_dofs) == ([0] * 6, [0] * 7)
    assert len(more.link_translations) == 8 and len(more.joint_names) == 7
    for bad in [(-1,), (1.5,), ()]:
        with pytest.raises(TypeError):
            CustomRobot(*bad)


def test_custom_robot_lists_are_replaced_whole_and_keep_their_length():
    robot = CustomRobot(2)
    names = robot.joint_names
    names.append("extra")
    assert robot.joint_names == ["", ""]
    robot.joint_names = ["a", "b"]
    robot.joint_axes = [[0, 0, 1], (0.0, 1.0, 0.0)]
    robot.joint_types = [CustomRobot.Prismatic, CustomRobot.Revolute]
    robot.link_translations = [velkor.Frame(z=0.1), velkor.Frame(x=0.2), velkor.Frame()]
    assert robot.joint_names == ["a", "b"] and robot.joint_axes == [[0.0, 0.0, 1.0], [0.0, 1.0, 0.0]]
    # Forward kinematics of the chain: up 0.1, slide 0.3 along z, over 0.2 along x, then turn 90 degrees about y.
    tcp = np.array(robot.calculate_tcp([0.3, np.pi / 2]).matrix).reshape(4, 4).T
    np.testing.assert_allclose(tcp[:3, 3], [0.2, 0.0, 0.4], atol=1e-12)
    np.testing.assert_allclose(tcp[:3, 0], [0.0, 0.0, -1.0], atol=1e-12)

    for name, wrong in [("joint_names", ["a"]), ("link_translations", [velkor.Frame()] * 2),
                        ("map_joints_to_dofs", [0, 1, 1]), ("config_joint_names", ["a", "b", "c"]),
                        ("joint_axes", [[0, 0, 1]]), ("joint_types", [CustomRobot.Fixed] * 3)]:
        with pytest.raises(velkor.VelkorError, match="The robot's %s holds" % name):
            setattr(robot, name, wrong)
    robot.map_dofs_to_joints = [1, -1]
    for name, wrong in [("map_dofs_to_joints", [0, 2]), ("map_joints_to_dofs", [-2, 0])]:
        with pytest.raises(velkor.VelkorError, match="The robot's %s holds the index" % name):
            setattr(robot, name, wrong)
    assert robot.map_dofs_to_joints == [1, -1]
    for name, wrong in [("joint_axes", [[0, 0], [0, 0, 1]]), ("joint_types", [2, 0])]:
        with pytest.raises(TypeError):
            setattr(robot, name, wrong)

    # Axes are directions: a longer one is scaled to unit length (it
    # distorted the links it turns), one that is no number is refused (it put
    # them nowhere, free of every obstacle); so is a placement that is no
    # rigid transform. The robot keeps its chain then.
    robot.joint_axes = [[0, 0, 2], [0, 1e-3, 0]]
    assert robot.joint_axes == [[0.0, 0.0, 1.0], [0.0, 1.0, 0.0]]
    with pytest.raises(velkor.VelkorError, match="The robot's joint_axes entry 1 is not finite."):
        robot.joint_axes = [[0, 0, 1], [math.nan, 0, 1]]
    with pytest.raises(velkor.VelkorError, match="The robot's joint_axes entry 0 has no direction, but its joint moves."):
        robot.joint_axes = [[0, 0, 0], [0, 0, 1]]
    robot.joint_types = [CustomRobot.Fixed, CustomRobot.Revolute]
    robot.joint_axes = [[0, 0, 0], [0, 2, 0]]  # a fixed joint needs none
    assert robot.joint_axes == [[0.0, 0.0, 0.0], [0.0, 1.0, 0.0]]
    scaled = velkor.Frame.from_matrix([2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.1, 1])
    with pytest.raises(velkor.VelkorError, match="link_translations entry 0 of robot '.*' must be a rigid transform"):
        robot.link_translations = [scaled, velkor.Frame(x=0.2), velkor.Frame()]
    assert robot.joint_axes == [[0.0, 0.0, 0.0], [0.0, 1.0, 0.0]]
    assert robot.link_translations[0].translation == [0.0, 0.0, 0.1]


def test_link_translations_are_views_of_the_robot_frames():
    robot = CustomRobot(2)
    robot.link_translations = [velkor.Frame(z=0.1), velkor.Frame(x=0.2), velkor.Frame()]
    first = robot.link_translations[0]
    assert first.translation == [0.0, 0.0, 0.1] and robot.link_translations[0] is first
    # A frame has nothing to set: the view shows what is assigned to the robot's list, which keeps its length.
    robot.link_translations = [velkor.Frame(z=0.3), velkor.Frame(x=0.2), velkor.Frame()]
    assert first.translation == [0.0, 0.0, 0.3]
    with pytest.raises(velkor.VelkorError):
        robot.link_translations = [velkor.Frame(z=0.5)]
    filling = reuse_freed_memory()
    assert first.translation == [0.0, 0.0, 0.3]
    del robot  # the view keeps its robot alive
    filling = reuse_freed_memory()
    assert first.translation == [0.0, 0.0, 0.3] and len(filling) == 800


def test_custom_robot_child():
    robot, child = CustomRobot(1), velkor.robots.UniversalUR5e()
    robot.child = child
    assert robot.child is child
    robot.calculate_tcp([0.0] * 7)  # the child's joints follow the robot's own
    with pytest.raises(velkor.VelkorError, match=r"\(1\) than the robot \(7\)"):
        robot.calculate_tcp([0.0])
    assert robot.degrees_of_freedom == 7 == len(velkor.Robot.max_velocity.fget(robot))
    with pytest.raises(velkor.VelkorError, match="cannot carry itself"):
        child_robot = CustomRobot(1)
        child_robot.child = robot
        robot.child = child_robot
    robot.child = None
    assert robot.child is None


def test_custom_robot_speed_factor_scales_the_limits_it_was_given():
    # A rail built here has no nominal limits of its own: the first ones
    # given are, so that a speed factor slows the rail with its arm.
    rail = CustomRobot(1)
    rail.max_velocity, rail.max_acceleration, rail.max_jerk = [0.8], [3.0], [30.0]
    rail.child = velkor.robots.UniversalUR5e()
    rail.set_speed(0.5)
    assert (rail.max_velocity, rail.max_acceleration, rail.max_jerk) == ([0.4], [1.5], [15.0])
    assert rail.child.max_velocity[0] == pytest.approx(0.5 * 3.1416, abs=1e-3)
    rail.max_velocity = [0.6]  # later limits are current ones, as on any arm
    rail.set_speed(1.0)
    assert rail.max_velocity == [0.8]


def test_joint_type_enumeration():
    JointType = CustomRobot.JointType
    assert [(m.name, int(m)) for m in JointType.__members__.values()] == [
        ("Revolute", 0), ("Continuous", 1), ("Prismatic", 2), ("Fixed", 3)]
    assert CustomRobot.Fixed == JointType.Fixed and CustomRobot.Prismatic is JointType.Prismatic
    assert not (JointType.Fixed == 3) and JointType.Fixed != 3
    assert JointType(2) == JointType.Prismatic and hash(JointType.Fixed) == 3
    assert pickle.loads(pickle.dumps(JointType.Continuous)) == JointType.Continuous
    with pytest.raises(TypeError):
        JointType.Revolute < JointType.Fixed


def test_load_from_urdf_file_with_default_links():
    robot = CustomRobot.load_from_urdf_file(ARM_URDF)
    assert isinstance(robot, CustomRobot)
    assert robot.config_joint_names[:5] == ["rail", "joint_1", "joint_2", "joint_3", "joint_4"]
    assert len(robot.config_joint_names) == robot.degrees_of_freedom
    assert CustomRobot.JointType.Prismatic in robot.joint_types
    with pytest.raises(velkor.VelkorError, match="in the URDF file"):
        CustomRobot.load_from_urdf_file(str(ARM_URDF), "base_link", "no_such_link")
