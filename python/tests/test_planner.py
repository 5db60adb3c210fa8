"""Planning from Python: a UR5e and a Panda beside a post plan every kind of motion; every result keeps the
robot's limits (checked with numpy on the samples) and, where the kind checks collisions, is free of them."""

import copy
import json
import os
import pathlib
import pickle
import subprocess
import sys
import zipfile

import numpy as np
import pytest

import velkor
from planning_scenes import SCENES, UR5E_GOAL, UR5E_START, colliding_samples, limit_faults, ur5e_scene


def shifted(frame, x=0.0, y=0.0, z=0.0):
    return velkor.Frame(x=x, y=y, z=z) * frame


def tool_positions(robot, trajectory):
    return np.array([robot.calculate_tcp(q).translation for q in trajectory.positions])


def distances_from_segment(points, a, b):
    a, b = np.array(a), np.array(b)
    s = np.clip((points - a) @ (b - a) / np.dot(b - a, b - a), 0.0, 1.0)
    return np.linalg.norm(points - (a + s[:, None] * (b - a)), axis=1)


# Each kind: how to plan it in a scene, whether the result must be collision-free, and what else must hold.
def point_to_point(scene):
    return scene.planner.plan(scene.start, scene.goal), scene.start, scene.goal


def cartesian_with_approach(scene):
    target = scene.robot.calculate_tcp(scene.goal)
    motion = velkor.Motion("pick", scene.robot, scene.start, velkor.CartesianWaypoint(target, scene.goal))
    motion.linear_approach = velkor.LinearSection(velkor.Frame(z=-0.05))
    trajectory = scene.planner.plan(motion)
    reached = scene.robot.calculate_tcp(trajectory.positions[-1])
    assert reached.translational_distance(target) < 1e-5 and reached.angular_distance(target) < 1e-5
    return trajectory, scene.start, None


def linear(scene):
    start = scene.robot.calculate_tcp(scene.start)
    goal = shifted(start, z=0.1)
    motion = velkor.LinearMotion(scene.robot, scene.start, velkor.CartesianWaypoint(goal, scene.start))
    trajectory = scene.planner.plan(motion)
    gaps = distances_from_segment(tool_positions(scene.robot, trajectory), start.translation, goal.translation)
    assert gaps.max() < 1e-4
    return trajectory, scene.start, None


# The first frame is solved for near where the robot last stood; from Python that is where a plan left it.
def path_following(scene):
    start = scene.robot.calculate_tcp(scene.start)
    path = velkor.LinearPath(start, shifted(start, y=0.1, z=0.05))
    trajectory = scene.planner.plan(velkor.PathFollowingMotion(scene.robot, path, 0.2))
    gaps = distances_from_segment(tool_positions(scene.robot, trajectory), start.translation, path.goal.translation)
    assert gaps.max() < 1e-3
    assert scene.robot.calculate_tcp(trajectory.positions[0]).translational_distance(start) < 1e-6
    return trajectory, None, None


def low_level(scene):
    motion = velkor.LowLevelMotion("direct", scene.robot)
    motion.start = velkor.Waypoint(scene.start)
    motion.goal = velkor.Waypoint(scene.goal)
    motion.minimum_duration = 4.0
    assert scene.planner.plan(motion).duration >= 4.0 - 1e-9
    motion.minimum_duration = None
    via = 0.5 * (np.array(scene.start) + np.array(scene.goal)) + 0.2
    motion.intermediate_positions = [list(via)]
    trajectory = scene.planner.plan(motion)
    assert np.linalg.norm(np.array(trajectory.positions) - via, axis=1).min() < 0.01
    assert scene.planner.last_calculation_result == velkor.Result.Working
    return trajectory, scene.start, scene.goal


KINDS = [(point_to_point, True), (cartesian_with_approach, True), (linear, False), (path_following, False),
         (low_level, False)]


@pytest.mark.parametrize("make_scene", SCENES, ids=["UR5e", "Panda"])
@pytest.mark.parametrize("kind, collision_free", KINDS, ids=[kind.__name__ for kind, _ in KINDS])
def test_every_kind_of_motion_keeps_the_limits(make_scene, kind, collision_free):
    scene = make_scene()
    trajectory, start, goal = kind(scene)
    assert isinstance(trajectory, velkor.Trajectory)
    assert np.diff(trajectory.times).max() <= scene.planner.delta_time * (1.0 + 1e-9)
    assert limit_faults(trajectory, scene.robot) == []
    assert np.allclose(trajectory.velocities[0], 0.0, atol=1e-9)
    assert np.allclose(trajectory.velocities[-1], 0.0, atol=1e-9)
    if start is not None:
        assert np.allclose(trajectory.positions[0], start, atol=1e-9)
    if goal is not None:
        assert np.allclose(trajectory.positions[-1], goal, atol=1e-9)
    if collision_free:
        assert colliding_samples(scene, trajectory) == []


def test_a_sequence_plans_one_trajectory_per_motion():
    scene = ur5e_scene()
    middle = [0.0, -1.9, 1.2, -1.9, -1.57, 0.0]  # above the post
    motions = [velkor.Motion(scene.robot, scene.start, middle), velkor.Motion(scene.robot, middle, scene.goal)]
    trajectories = scene.planner.plan(motions)
    assert len(trajectories) == 2
    assert np.allclose(trajectories[0].positions[-1], trajectories[1].positions[0], atol=1e-9)
    for trajectory in trajectories:
        assert limit_faults(trajectory, scene.robot) == []
    assert scene.planner.plan([]) is None


@pytest.mark.parametrize("smooth", [True, False])
def test_the_readme_motion_with_linear_sections_streams_one_sample_per_control_period(smooth):
    """A controller sends sample k at cycle k: every step is one control period (only the last one, into rest,
    may be shorter), no time repeats where the pieces meet, and the positions alone, differenced at the control
    period, keep the robot's limits."""
    robot = velkor.robots.UniversalUR5e()
    environment = velkor.Environment(robot)
    environment.add_obstacle("box", velkor.Box(0.1, 0.1, 0.5), velkor.Frame(x=0.6, y=0.15, z=0.25), "ff0000")
    planner = velkor.Planner(environment)
    motion = velkor.Motion("ra", robot, UR5E_START, UR5E_GOAL)
    motion.linear_retraction = velkor.LinearSection(velkor.Frame(z=-0.1), smooth_transition=smooth)
    motion.linear_approach = velkor.LinearSection(velkor.Frame(z=-0.1), smooth_transition=smooth)
    trajectory = planner.plan(motion)
    dt = planner.delta_time
    assert dt == pytest.approx(0.002)

    steps = np.diff(trajectory.times)
    assert np.all(np.abs(steps[:-1] - dt) < 1e-9), [(k, step) for k, step in enumerate(steps) if abs(step - dt) >= 1e-9]
    assert 0.0 < steps[-1] <= dt + 1e-9
    assert trajectory.times[-1] == pytest.approx(trajectory.duration)

    # Resting before the start and after the goal.
    positions = np.array(trajectory.positions)
    streamed = np.vstack([positions[:1]] * 3 + [positions] + [positions[-1:]] * 3)
    for order, limit in [(1, robot.max_velocity), (2, robot.max_acceleration), (3, robot.max_jerk)]:
        rates = np.diff(streamed, n=order, axis=0) / dt**order
        assert np.all(np.abs(rates) <= np.array(limit) * 1.01), (order, np.max(np.abs(rates) / np.array(limit)))


def test_a_failed_plan_returns_none_and_the_next_one_succeeds():
    scene = ur5e_scene()
    scene.planner.max_optimization_steps = 0
    straight = velkor.Motion(scene.start, scene.goal)
    straight.initial_waypoints = []  # the first trajectory runs straight through the post
    assert scene.planner.plan(straight) is None
    assert scene.planner.last_calculation_result == velkor.Result.UnknownError
    scene.planner.max_optimization_steps = 5120
    assert scene.planner.plan(scene.start, scene.goal) is not None
    assert scene.planner.last_calculation_result == velkor.Result.Working
    assert scene.planner.last_calculation_duration > 0.0


def test_stored_motions_plan_by_name_with_a_start_of_the_call():
    scene = ur5e_scene()
    motion = velkor.Motion("to-goal", scene.robot, velkor.Region([-3.2] * 6, [3.2] * 6), scene.goal)
    scene.planner.add_motion(motion)
    scene.planner.add_motion(motion)
    stored = scene.planner.get_motion("to-goal")
    assert isinstance(stored, velkor.Motion) and stored is not motion and stored.name == "to-goal"
    trajectory = scene.planner.plan("to-goal", scene.start)
    assert np.allclose(trajectory.positions[0], scene.start, atol=1e-9)
    assert np.allclose(trajectory.positions[-1], scene.goal, atol=1e-9)
    for lookup in [scene.planner.get_motion, scene.planner.plan]:
        with pytest.raises(velkor.VelkorError) as raised:
            lookup("missing")
        assert str(raised.value) == "\n[velkor.exception.planner]\n\tCould not find motion with name 'missing'.\n"


def test_new_planner_values():
    robot = velkor.robots.UniversalUR5e()
    planner = velkor.Planner(robot)
    assert planner.delta_time == 0.002 and planner.environment.get_robot() is robot
    assert planner.environment.safety_margin == 0.0 and planner.environment.get_obstacles() == []
    assert (planner.last_calculation_result, planner.last_calculation_duration) == (velkor.Result.Working, 0.0)
    assert planner.last_intermediate_positions == []
    assert (planner.min_calculation_duration, planner.max_calculation_duration) == (None, None)
    tuning = {"pre_collision_check_resolution": 0.1, "pre_minimum_samples": 4096, "initial_pertubation_scale": 0.04,
              "pertubation_change_steps": 256, "pertubation_scale_change": 0.01, "max_optimization_steps": 5120,
              "max_break_steps": 1024, "meaningful_loss_improvement": 0.01}
    assert {name: getattr(planner, name) for name in tuning} == tuning
    planner.min_calculation_duration = 0.1
    assert planner.min_calculation_duration == pytest.approx(0.1, rel=1e-7)
    planner.max_calculation_duration = None
    other = velkor.Environment(velkor.robots.UniversalUR10(), 0.01)
    planner.environment = other
    assert planner.environment is other and planner.delta_time == 0.002
    assert velkor.Planner(velkor.robots.FanucLR10iA10()).delta_time == 0.01
    assert velkor.Planner(robot, 0.004).delta_time == 0.004
    assert velkor.Planner(velkor.Environment({robot, velkor.robots.FanucLR10iA10()})).delta_time == 0.002


PERIOD = "Please specify a valid 'delta_time' parameter for the control rate."


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: velkor.Planner(velkor.robots.UniversalUR5e(), 0.0), PERIOD),
        (lambda: velkor.Planner(velkor.robots.UniversalUR5e(), 2000.0), PERIOD),
        (lambda: velkor.Planner(velkor.Environment(set())), PERIOD),
        (lambda: velkor.Planner(velkor.Environment(set()), 0.01), "Please pass a valid 'robot' to the planner."),
    ],
    ids=["zero-period", "long-period", "no-robots", "no-robots-with-period"],
)
def test_planner_errors_carry_their_texts(make, message):
    with pytest.raises(velkor.VelkorError) as raised:
        make()
    assert str(raised.value) == "\n[velkor.exception.planner]\n\t" + message + "\n"
    assert velkor.Planner(velkor.robots.UniversalUR5e(), 1000.0).delta_time == 1000.0


@pytest.mark.parametrize(
    "call",
    [
        lambda: velkor.Planner(None),
        lambda: velkor.Planner(None, 0.01),
        lambda: velkor.Planner(velkor.robots.UniversalUR5e()).plan(None),
        lambda: velkor.Planner(velkor.robots.UniversalUR5e()).add_motion(None),
        lambda: setattr(velkor.Planner(velkor.robots.UniversalUR5e()), "environment", None),
        lambda: setattr(velkor.Planner(velkor.robots.UniversalUR5e()), "environment", velkor.robots.UniversalUR5e()),
        lambda: velkor.Planner(velkor.robots.UniversalUR5e()).set_seed(-1),
        lambda: velkor.Planner(velkor.robots.UniversalUR5e()).set_seed(4294967296),
        lambda: velkor.Planner(velkor.robots.UniversalUR5e()).set_seed(),
        lambda: setattr(velkor.Planner(velkor.robots.UniversalUR5e()), "pre_minimum_samples", -1),
    ],
    ids=["no-robot", "no-robot-with-period", "plan-none", "add-none", "environment-none", "environment-robot",
         "negative-seed", "large-seed", "no-seed", "negative-samples"],
)
def test_arguments_that_fit_nothing_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_linear_motion_through_an_obstacle_only_when_collisions_are_ignored():
    scene = ur5e_scene()
    start = scene.robot.calculate_tcp(scene.start)
    goal = shifted(start, z=0.2)
    scene.environment.add_obstacle(velkor.Box(0.05, 0.05, 0.05), shifted(start, z=0.1))
    motion = velkor.LinearMotion(scene.robot, scene.start, velkor.CartesianWaypoint(goal, scene.start))
    assert scene.planner.plan(motion) is not None
    motion.ignore_collisions = False
    assert scene.planner.plan(motion) is None


def test_a_linear_motion_to_a_joint_goal_ends_in_it_on_an_arm_with_a_redundant_joint():
    robot = velkor.robots.FrankaPanda()
    planner = velkor.Planner(robot)
    a7 = [-1.0, 0.4, 0.0, -2.0, 0.0, 2.4, 0.8]
    b7 = [-0.819, -0.0306, 0.1894, -2.1683, 0.0068, 2.1383, 1.1667]
    trajectory = planner.plan(velkor.LinearMotion(robot, a7, b7))
    assert np.abs(np.array(trajectory.positions[-1]) - b7).max() <= 1e-9
    assert np.abs(np.array(trajectory.positions[0]) - a7).max() <= 1e-9
    start, goal = robot.calculate_tcp(a7).translation, robot.calculate_tcp(b7).translation
    assert distances_from_segment(tool_positions(robot, trajectory), start, goal).max() < 1e-6
    assert not limit_faults(trajectory, robot)
    # And a sequence goes on from that joint goal.
    sequence = planner.plan([velkor.LinearMotion(robot, a7, b7), velkor.Motion(robot, b7, a7)])
    assert sequence is not None and len(sequence) == 2


def test_loaders_report_missing_files(tmp_path):
    missing = tmp_path / "missing.json"
    with pytest.raises(velkor.exceptions.VelkorLoadProjectError,
                       match="Could not open the uncompressed project file at '"):
        velkor.Planner.load_from_json_file(missing, tmp_path)
    with pytest.raises(velkor.exceptions.VelkorLoadProjectError, match="Could not find a project file at '"):
        velkor.Planner.load_from_project_file(os.fspath(tmp_path / "missing.velkor-project"))
    with pytest.raises(velkor.VelkorError):
        velkor.Planner(velkor.robots.UniversalUR5e()).load_motion_plan(tmp_path / "missing.velkor-plan")


def test_a_project_whose_robot_has_a_refused_key_fails_to_load(tmp_path):
    project = tmp_path / "project.json"
    project.write_text(json.dumps({"environment": {
        "robots": [{"model": "universal_ur5e", "name": "arm", "max_velocity": "fast"}],
        "obstacles": [], "waypoints": []}}))
    with pytest.raises(velkor.exceptions.VelkorLoadProjectError) as caught:
        velkor.Planner.load_from_json_file(project, tmp_path)
    assert str(caught.value) == ("\n[velkor.exception.project]\n\t"
                                 "The key 'max_velocity' of robot 'arm' must be an array of 6 numbers.\n")


@pytest.mark.parametrize("obstacle, error, text", [
    # A missing key or a value of the wrong type: the JSON library's own error.
    ({"type": "box", "x": 1, "y": 1}, RuntimeError, "[json.exception.out_of_range.403] key 'z' not found"),
    ({"type": "box", "x": 1, "y": 1, "z": "1"}, RuntimeError,
     "[json.exception.type_error.302] type must be number, but is string"),
    ({"type": "sphere", "radius": 0.1, "for_visual": "yes"}, RuntimeError,
     "[json.exception.type_error.302] type must be boolean, but is string"),
    # A value of the right type that the reader refuses: VelkorError.
    ({"type": "box", "x": 1, "y": 1, "z": -1}, velkor.VelkorError,
     "The size 'z' of obstacle 'post' must be a finite number that is not negative."),
], ids=["missing size", "size as text", "flag as text", "negative size"])
def test_a_project_with_a_malformed_obstacle_fails_to_load(tmp_path, obstacle, error, text):
    project = tmp_path / "project.json"
    obstacle = dict(obstacle, name="post", origin=[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])
    project.write_text(json.dumps({"environment": {
        "robots": [{"model": "universal_ur5e", "name": "arm"}], "obstacles": [obstacle], "waypoints": [],
        "motions": []}}))
    with pytest.raises(error) as caught:
        velkor.Planner.load_from_json_file(project, tmp_path)
    assert text in str(caught.value)
    assert type(caught.value) is error


def test_a_project_file_that_is_no_utf8_reports_where_the_parser_stopped(tmp_path):
    project = tmp_path / "project.json"
    project.write_bytes(b'{"name": "c\xffell", "environment": {}}')
    with pytest.raises(RuntimeError) as caught:
        velkor.Planner.load_from_json_file(project, tmp_path)
    assert "parse error" in str(caught.value) and '"c\ufffd' in str(caught.value)


@pytest.mark.parametrize("name", ["", ".", ".."])
def test_cloud_projects_refuse_names_that_leave_the_cache_before_any_request(name):
    with pytest.raises(velkor.VelkorError, match="cannot name a file of the download cache"):
        velkor.Planner.load_from_orlith(name)


def write_project(folder, end_effector=None):
    """A project of one UR5e beside a post, two named waypoints and a motion between them;
    the arm carries `end_effector` when given."""

    def waypoint(uid, position):
        return {"uid": uid, "name": uid, "type": "waypoint", "space": "joint", "position": position,
                "velocity": [0.0] * 6, "acceleration": [0.0] * 6}

    post = velkor.Frame(x=0.6, y=0.15, z=0.25).matrix
    project = {"name": "cell", "environment": {
        "delta_time": 0.004,
        "robots": [{"uid": "r-ur", "name": "ur", "model": "universal_ur5e"}],
        "obstacles": [{"name": "post", "type": "box", "x": 0.1, "y": 0.1, "z": 0.5, "origin": post}],
        "waypoints": [waypoint("home", UR5E_START), waypoint("pick", UR5E_GOAL)],
        "motions": [{"name": "to-pick", "robot": "r-ur", "start": "home", "goal": "pick"}]}}
    if end_effector is not None:
        project["environment"]["robots"][0]["end_effector_obstacle"] = end_effector
    (folder / "project.json").write_text(json.dumps(project))
    return folder / "project.json"


@pytest.fixture
def mesh_base_path_reset(tmp_path):
    """A loaded project leaves its folder as the process-wide mesh base path; the
    empty base path of a fresh process comes back by loading a project with it."""
    yield
    (tmp_path / "reset").mkdir()
    velkor.Planner.load_from_json_file(write_project(tmp_path / "reset"), "")


@pytest.mark.usefixtures("mesh_base_path_reset")
def test_projects_load_from_a_folder_and_an_archive_and_plan_their_motions(tmp_path):
    project = write_project(tmp_path)
    archive = tmp_path / "cell.velkor-project"
    with zipfile.ZipFile(archive, "w") as writer:
        writer.write(project, "project.json")
    for planner in [velkor.Planner.load_from_json_file(project, tmp_path),
                    velkor.Planner.load_from_project_file(str(archive))]:
        assert planner.delta_time == 0.004
        assert planner.environment.get_obstacle("post").collision.z == pytest.approx(0.5)
        robot = planner.environment.get_robot("ur")
        trajectory = planner.plan("to-pick")
        assert np.allclose(trajectory.positions[0], UR5E_START) and np.allclose(trajectory.positions[-1], UR5E_GOAL)
        assert limit_faults(trajectory, robot) == []


def test_a_process_removes_the_unpacked_archives_it_kept_when_it_ends(tmp_path):
    archive = tmp_path / "cell.velkor-project"
    with zipfile.ZipFile(archive, "w") as writer:
        writer.write(write_project(tmp_path), "project.json")
    temporary = tmp_path / "temporary"
    temporary.mkdir()
    script = ("import sys, velkor\n"
              "velkor.Planner.load_from_project_file(sys.argv[1])\n"
              "print(len(list(__import__('pathlib').Path(sys.argv[2], 'velkor').glob('cell.*'))))\n")
    environment = dict(os.environ, TMPDIR=os.fspath(temporary), PYTHONPATH=os.pathsep.join(sys.path))
    run = subprocess.run([sys.executable, "-c", script, os.fspath(archive), os.fspath(temporary)],
                         env=environment, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["1"]  # kept while the process runs
    assert list((temporary / "velkor").glob("cell.*")) == []


CUBE_OBJ = "".join(f"v {x} {y} {z}\n" for z in (-0.05, 0.05) for x, y in
                   [(-0.05, -0.05), (0.05, -0.05), (0.05, 0.05), (-0.05, 0.05)]) + """\
f 1 3 2
f 1 4 3
f 5 6 7
f 5 7 8
f 1 2 6
f 1 6 5
f 2 3 7
f 2 7 6
f 3 4 8
f 3 8 7
f 4 1 5
f 4 5 8
"""


def mesh_gripper(folder):
    """An end effector read from the mesh file meshes/cube.obj of `folder`."""
    (folder / "meshes").mkdir()
    (folder / "meshes" / "cube.obj").write_text(CUBE_OBJ)
    return {"name": "gripper", "type": "convex", "file_path": "meshes/cube.obj",
            "origin": velkor.Frame(z=0.1).matrix}


@pytest.mark.usefixtures("mesh_base_path_reset")
def test_a_loaded_motion_with_a_mesh_end_effector_pickles_outside_the_project_folder(tmp_path, monkeypatch):
    gripper = mesh_gripper(tmp_path)
    project = write_project(tmp_path, end_effector=gripper)
    archive = tmp_path / "cell.velkor-project"
    with zipfile.ZipFile(archive, "w") as writer:
        writer.write(project, "project.json")
        writer.write(tmp_path / "meshes" / "cube.obj", "meshes/cube.obj")
    (tmp_path / "temporary").mkdir()
    monkeypatch.setenv("TMPDIR", os.fspath(tmp_path / "temporary"))
    monkeypatch.chdir("/")
    for planner in [velkor.Planner.load_from_json_file(project, tmp_path),
                    velkor.Planner.load_from_project_file(str(archive))]:
        motion = planner.get_motion("to-pick")
        restored = pickle.loads(pickle.dumps(motion))
        assert restored.robot.end_effector_obstacle.name == "gripper"
        assert len(restored.robot.end_effector_obstacle.collision.vertices) == 8


ARM_URDF = pathlib.Path(__file__).resolve().parents[2] / "tests" / "robots" / "urdf" / "arm.urdf"


@pytest.mark.usefixtures("mesh_base_path_reset")
def test_a_motion_pickled_after_another_project_loaded_keeps_its_own_mesh(tmp_path, monkeypatch):
    first, second = tmp_path / "first", tmp_path / "second"
    first.mkdir()
    second.mkdir()
    write_project(first, end_effector=mesh_gripper(first))
    # Named relative to the working folder, as a user at the project's side names it.
    monkeypatch.chdir(tmp_path)
    planner = velkor.Planner.load_from_json_file("first/project.json", "first")
    # The other project's file of the same name is a cube ten times as large.
    write_project(second, end_effector=mesh_gripper(second))
    (second / "meshes" / "cube.obj").write_text(CUBE_OBJ.replace("0.05", "0.5"))
    velkor.Planner.load_from_json_file(second / "project.json", second)
    monkeypatch.chdir("/")
    motion = planner.get_motion("to-pick")
    for restored in [pickle.loads(pickle.dumps(motion)), copy.deepcopy(motion)]:
        vertices = restored.robot.end_effector_obstacle.collision.vertices
        assert max(v[0] for v in vertices) == pytest.approx(0.05)


@pytest.mark.usefixtures("mesh_base_path_reset")
def test_pickled_robots_find_their_files_after_another_project_loaded(tmp_path, monkeypatch):
    gripper = mesh_gripper(tmp_path)
    planner = velkor.Planner.load_from_json_file(write_project(tmp_path, end_effector=gripper), tmp_path)
    custom = velkor.robots.CustomRobot.load_from_urdf_file(ARM_URDF)
    dual = velkor.robots.DualArm(custom, velkor.robots.UniversalUR5e())
    motions = [planner.get_motion("to-pick"), velkor.Motion("custom", custom, [0.0], [0.0]),
               velkor.Motion("dual", dual, [0.0], [0.0])]
    pickles = [pickle.dumps(motion) for motion in motions]
    # Files named relative to the first project's folder would now be looked up elsewhere.
    (tmp_path / "other").mkdir()
    velkor.Planner.load_from_json_file(write_project(tmp_path / "other"), tmp_path / "other")
    monkeypatch.chdir("/")
    with_gripper, restored_custom, restored_dual = [pickle.loads(data).robot for data in pickles]
    assert len(with_gripper.end_effector_obstacle.collision.vertices) == 8
    for arm in [restored_custom, restored_dual.left]:
        assert isinstance(arm, velkor.robots.CustomRobot) and arm.degrees_of_freedom == 7


def test_the_independent_check_sees_broken_limits():
    scene = ur5e_scene()
    trajectory = scene.planner.plan(scene.start, scene.goal)
    scene.robot.set_speed(0.5)  # the same trajectory against halved limits
    assert {"velocity limit", "acceleration limit", "jerk limit"} <= set(limit_faults(trajectory, scene.robot))


def test_an_unpickled_motion_plans_in_the_scene_of_its_robot():
    scene = ur5e_scene()
    motion = velkor.Motion("around", scene.robot, scene.start, scene.goal)
    motion.path_length_loss_weight = 0.2
    restored = pickle.loads(pickle.dumps(motion))
    assert restored.path_length_loss_weight == 0.2 and restored.robot.model == "universal_ur5e"
    trajectory = scene.planner.plan(restored)
    assert limit_faults(trajectory, scene.robot) == [] and colliding_samples(scene, trajectory) == []


def test_an_unpickled_motion_of_one_arm_of_a_dual_arm_plans_as_that_arm():
    # Each arm restored must stand for itself in the collision world, not for
    # the other arm of the robot.
    yumi = velkor.robots.ABBYuMiIRB14000()
    environment = velkor.Environment(yumi)
    planner = velkor.Planner(environment)
    left_start, left_goal = [-1.2, -1.3, 0.6, 0.4, 1.2, 0.6, 0.5], [-0.5, -1.0, 0.3, 0.5, 0.8, 0.4, 0.3]
    right_start, right_goal = [1.2, -1.3, -0.6, 0.4, -1.2, 0.6, -0.5], [0.8, -1.0, -0.5, 0.3, -1.0, 0.5, 0.2]
    for arm, start, goal in [(yumi.left, left_start, left_goal), (yumi.right, right_start, right_goal)]:
        assert not environment.check_collision(yumi, left_start + right_start)
        restored = pickle.loads(pickle.dumps(velkor.Motion("one arm", arm, start, goal)))
        assert restored.robot.id == arm.id
        trajectory = planner.plan(restored)
        assert trajectory.positions[0] == pytest.approx(start) and trajectory.positions[-1] == pytest.approx(goal)
        assert limit_faults(trajectory, arm) == []
        assert not any(environment.check_collision(arm, q) for q in trajectory.positions)
