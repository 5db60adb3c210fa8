"""The live link from Python: a real client process receives what velkor.Orlith sends and answers its requests."""

import json
import signal
import socket
import subprocess
import sys
import textwrap
import time

import pytest

import velkor
from live_client import PORT, LiveClient

Events = velkor.Orlith.Events


@pytest.fixture
def client():
    live = LiveClient()
    try:
        yield live
    finally:
        live.close()


@pytest.fixture
def orlith(client):
    """A live link without signal handlers (auto_connect off) with the client connected."""
    link = velkor.Orlith(auto_connect=False)
    try:
        client.post("connect %d 20" % PORT)
        assert link.reconnect(20.0)
        assert client.answer()["ok"]
        yield link
    finally:
        del link  # closes the connection and joins the server thread


def camera():
    return velkor.Camera("realsense", "cam", velkor.Frame(), velkor.Intrinsics(600, 601, 320, 240, 640, 480))


def table():
    return velkor.Obstacle("table", velkor.Box(1.0, 0.5, 0.25), color="ff0000")


# Each action built from Python and the messages the application receives:
# a robot or camera left out or given as None names none.
ACTIONS = [
    ("add_obstacle", (table(),), [{"key": "add-obstacle", "value": {"name": "table", "color": "ff0000"}}]),
    ("add_obstacle", (velkor.Sphere(0.5),), [{"key": "add-obstacle", "value": {"name": "sphere"}}]),
    ("update_obstacle", (table(),), [{"key": "update-obstacle", "value": {"name": "table"}}]),
    ("remove_obstacle", (table(),), [{"key": "remove-obstacle", "value": "table"}]),
    ("add_waypoint", ([0.5, 1.0],), [{"key": "add-waypoint", "value": {"type": "waypoint", "space": "joint"}}]),
    ("add_waypoint", (velkor.Frame(x=0.5),),
     [{"key": "add-waypoint", "value": {"type": "waypoint", "space": "cartesian"}}]),
    ("add_waypoint", (velkor.Region([0.0], [1.0]),),
     [{"key": "add-waypoint", "value": {"type": "region", "space": "joint"}}]),
    ("add_waypoint", (velkor.MultiRobotPoint({}),), [{"key": "add-waypoint", "value": {"class": "point"}}]),
    ("set_camera_image_encoded", ("aGk=", camera()),
     [{"element": "cam", "key": "set-camera-image", "robot": "cam", "value": "aGk="}]),
    ("set_camera_image_encoded", ("aGk=", None), [{"key": "set-camera-image", "value": "aGk="}]),
    ("set_camera_depth_map", ([[1.0, 2.5], [3.0]], 0.5, 0.1, camera()),
     [{"element": "cam", "key": "set-camera-depth-map", "robot": "cam",
       "value": {"depths": [[1.0, 2.5], [3.0]], "x": 0.5, "y": 0.10000000149011612}}]),
    ("add_camera", (camera(),), [{"key": "add-camera", "value": {"name": "cam", "model": "realsense"}}]),
    ("update_camera", (camera(),), [{"element": "cam", "key": "update-camera", "robot": "cam",
                                     "value": {"name": "cam"}}]),
    ("remove_camera", (camera(),), [{"element": "cam", "key": "remove-camera", "robot": "cam",
                                     "value": {"name": "cam"}}]),
]


def panda(name):
    arm = velkor.robots.FrankaPanda()
    arm.name = name
    return arm


def dual_panda():
    return velkor.robots.DualArm(panda("left"), panda("right"))


def both(key, values):
    """One message per arm of the dual Panda, each with its own part of `values`."""
    return [{"element": arm, "key": key, "robot": arm, "value": part}
            for arm, part in [("left", values[:7]), ("right", values[7:])]]


# Actions for a robot: None names none (the application's last active robot),
# and a robot of two arms gets one message per arm with that arm's joints.
ROBOT_ACTIONS = [
    ("set_joint_position", ([1.0, -2.25],), [{"key": "set-joint-position", "value": [1.0, -2.25]}]),
    ("set_joint_position", ([0.5], panda("arm")),
     [{"element": "arm", "key": "set-joint-position", "robot": "arm", "value": [0.5]}]),
    ("set_joint_position", ([float(i) for i in range(1, 15)], dual_panda()),
     both("set-joint-position", [float(i) for i in range(1, 15)])),
    ("set_item", (None,), [{"key": "set-item", "value": None}]),
    ("set_item", (table(), panda("arm")),
     [{"element": "arm", "key": "set-item", "robot": "arm", "value": {"name": "table"}}]),
    ("set_item", (None, dual_panda()),
     [{"element": arm, "key": "set-item", "robot": arm, "value": None} for arm in ("left", "right")]),
    ("set_material", ("Steel",), [{"key": "set-material", "value": "SteelMaterial"}]),
    ("set_material", ("", panda("arm")),
     [{"element": "arm", "key": "set-material", "robot": "arm", "value": "material"}]),
    ("add_robot", (panda("arm"),), [{"key": "add-robot", "value": {"name": "arm"}}]),
    ("set_io_signal", ("out", 1, panda("arm")),
     [{"element": "arm", "key": "set-io-signal", "robot": "arm", "value": {"name": "out", "value": 1}}]),
    ("set_io_signal", ("out", 1.5), [{"key": "set-io-signal", "value": {"name": "out", "value": 1.5}}]),
    ("set_io_signal", ("out", 0.1), [{"key": "set-io-signal", "value": {"name": "out", "value": 0.10000000149011612}}]),
]


def matches(message, expected):
    """Whether every key of `expected` is in `message` with that value (objects compared by their given keys)."""
    if isinstance(expected, dict):
        return isinstance(message, dict) and set(expected) <= set(message) and all(
            matches(message[key], value) for key, value in expected.items())
    return message == expected


def test_each_action_reaches_the_application_sent_directly_and_as_an_action(orlith, client):
    for name, arguments, expected in ACTIONS + ROBOT_ACTIONS:
        getattr(orlith, name)(*arguments)
        getattr(orlith, "run_action")(getattr(Events, name)(*arguments))
        for _ in range(2):
            received = [client.next_message() for _ in expected]
            assert all(matches(m, e) for m, e in zip(received, expected)), (name, received)
            # Only the keys compared above are checked in part: the top level is exact.
            assert [set(m) for m in received] == [set(e) for e in expected], (name, received)
    orlith.set_camera_point_cloud([0.25, 2.0])
    assert client.next_message() == {"key": "set-camera-point-cloud", "value": {"points": [0.25, 2.0]}}
    orlith.reset()
    assert client.next_message() == {"key": "reset", "value": ""}


def test_refused_arguments(orlith, client):
    for call in [lambda: orlith.add_camera(None), lambda: orlith.run_action(Events.remove_camera(None))]:
        with pytest.raises(velkor.VelkorError, match="No camera given."):
            call()
    with pytest.raises(TypeError):
        orlith.set_camera_image_encoded("aGk=")  # the camera has no default
    with pytest.raises(TypeError):
        orlith.add_obstacle(None)
    with pytest.raises(velkor.VelkorError, match="No robot given."):
        orlith.add_robot(None)
    with pytest.raises(TypeError):
        orlith.set_io_signal("out", "high")
    with pytest.raises(velkor.VelkorError, match="UTF-8"):
        orlith.set_material(b"\xff")
    with pytest.raises(velkor.VelkorError, match="UTF-8"):
        orlith.set_camera_image_encoded(b"\xff", None)  # bytes reach the library unchecked
    orlith.reset()  # none of the refused calls sent anything
    assert client.next_message() == {"key": "reset", "value": ""}


def test_events_play_in_time_order_and_equal_times_in_assignment_order(orlith, client):
    events = Events()
    for time_, name in [(1.0, "a"), (1.0, "b"), (0.5, "c")]:
        events[time_] = Events.remove_obstacle(velkor.Obstacle(name, velkor.Sphere(0.1)))
    orlith.speedup = 50.0
    orlith.run_events(events)
    assert [client.next_message()["value"] for _ in range(3)] == ["c", "a", "b"]


def test_requests_take_the_replies_that_come_while_they_wait(orlith, client):
    client.post('reply 20 {"key":"joint-position","value":[0.0,1.5]}')
    assert orlith.get_joint_position() == [0.0, 1.5]
    assert client.answer()["message"] == '{"key":"get-joint-position","value":""}'

    # A robot of two arms: one request per arm; the first reply answers.
    client.post('reply 20 {"key":"joint-position","value":[1,2,3,4,5,6,7]}')
    client.post('reply 20 {"key":"joint-position","value":[8,9,10,11,12,13,14]}')
    assert orlith.get_joint_position(dual_panda()) == [float(i) for i in range(1, 8)]
    assert [json.loads(client.answer()["message"])["robot"] for _ in range(2)] == ["left", "right"]

    client.post('reply 20 {"key":"camera-depth-image","value":"ZGVwdGg="}')
    assert orlith.get_camera_image_encoded(velkor.Depth, camera()) == "ZGVwdGg="
    assert client.answer()["message"] == '{"element":"cam","key":"get-camera-depth-image","robot":"cam","value":""}'

    # No reply: the request gives up after its 5 s; the next request takes
    # the reply that comes while it waits.
    with pytest.raises(velkor.VelkorError, match="Connection timed out."):
        orlith.get_camera_image_encoded(velkor.Color, camera())
    assert client.next_message()["key"] == "get-camera-color-image"
    client.post('reply 20 {"key":"camera-color-image","value":"Y3VycmVudA=="}')
    assert orlith.get_camera_image_encoded(velkor.Color, None) == "Y3VycmVudA=="
    assert client.answer()["message"] == '{"key":"get-camera-color-image","value":""}'


def test_multi_robot_points_name_their_robots(orlith, client):
    arm, twin, other = panda("arm"), panda("arm"), panda("other")
    orlith.add_waypoint(velkor.MultiRobotPoint({arm: [0, 1], twin: [2.0], other: velkor.Frame(x=0.5)}))
    points = client.next_message()["value"]["points"]
    assert sorted(points) == ["arm", "other"]  # two robots of one name make one entry
    assert points["other"]["space"] == "cartesian"
    assert points["arm"]["space"] == "joint"

    orlith.add_waypoint({arm: [0.5, 1.5]})  # converted: the values need no conversion
    assert client.next_message()["value"]["points"]["arm"]["space"] == "joint"
    for refused in [{arm: [0, 1]}, {arm: velkor.Frame()}, {"arm": [0.5]}]:
        with pytest.raises(TypeError):
            orlith.add_waypoint(refused)


def trajectory_of(times, positions):
    """A one-joint trajectory built through its pickled state."""
    state = (1, "", "", times[-1], times, [[p] for p in positions], [[0.0]] * len(times), [[0.0]] * len(times))
    trajectory = velkor.Trajectory.__new__(velkor.Trajectory)
    trajectory.__setstate__(state)
    return trajectory


def drain(client):
    """Every message the client received until none comes for half a second."""
    messages = []
    while True:
        answer = client.call("recv 0.5")
        if "message" not in answer:
            return messages
        messages.append(json.loads(answer["message"]))


def test_playback_sends_the_samples_in_order_with_the_events_due(orlith, client):
    times = [round(0.02 * i, 2) for i in range(16)]
    trajectory = trajectory_of(times, [10.0 + i for i in range(16)])
    events = Events()
    events[0.1] = Events.set_material("Steel", panda("arm"))
    orlith.run_trajectory(trajectory, events, robot=panda("arm"))
    messages = drain(client)
    positions = [m["value"][0] for m in messages if m["key"] == "set-joint-position"]
    assert all(m["robot"] == "arm" for m in messages)
    # Each frame shows the first sample after the playback clock: samples in
    # order (a sample can last two frames, a slow frame may skip one).
    assert positions and positions == sorted(positions) and set(positions) <= set(10.0 + i for i in range(16))
    materials = [i for i, m in enumerate(messages) if m["key"] == "set-material"]
    assert len(materials) == 1 and messages[materials[0] - 1]["value"][0] >= 15.0  # after the sample at 0.1 s

    # A hundred times as fast, the clock passes the 0.3 s of the trajectory
    # within its second frame, however slowly the frames come.
    orlith.speedup = 100.0
    orlith.run_trajectory(trajectory)
    assert 1 <= len(drain(client)) <= 2


def test_a_client_that_leaves_ends_the_connection(orlith, client):
    assert orlith.is_connected
    client.call("close")
    deadline = time.monotonic() + 20
    while orlith.is_connected and time.monotonic() < deadline:
        time.sleep(0.02)
    assert not orlith.is_connected
    with pytest.raises(velkor.VelkorError, match="Orlith is not connected."):
        orlith.reset()


def test_the_application_may_compress_its_replies(client):
    link = velkor.Orlith(auto_connect=False)
    client.post("connect %d 20" % PORT)
    assert link.reconnect(20.0)
    assert client.answer()["extensions"] == ["PerMessageDeflate"]
    # The client compresses what it sends: the image arrives inflated.
    image = "A" * (1 << 20)
    client.post('reply 20 {"key":"camera-color-image","value":"%s"}' % image)
    assert link.get_camera_image_encoded(velkor.Color, None) == image
    assert client.answer()["message"] == '{"key":"get-camera-color-image","value":""}'
    del link


def test_port_takes_effect_at_the_next_reconnect(client):
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    link = velkor.Orlith(auto_connect=False)
    link.port = port
    client.post("connect %d 20" % port)
    assert link.reconnect(20.0) and link.is_connected
    assert client.answer()["ok"]
    link.reset()
    assert client.next_message() == {"key": "reset", "value": ""}
    del link


def test_without_connection():
    link = velkor.Orlith(auto_connect=False)
    assert not link.is_connected
    assert (link.port, link.speedup) == (8768, 1.0)
    with pytest.raises(velkor.VelkorError, match="Orlith is not connected."):
        link.reset()
    action = Events.add_camera(camera())
    assert isinstance(action, velkor.Orlith.Action)
    with pytest.raises(TypeError):
        velkor.Orlith.Action()
    assert velkor.Color is velkor.CameraStream.Color and int(velkor.CameraStream.Depth) == 1
    assert velkor.CameraStream(1) == velkor.Depth and velkor.Depth != 1
    with pytest.raises(TypeError):
        velkor.Color < velkor.Depth


def run_child(script):
    """Runs `script` in a child interpreter that imports velkor (the auto-connecting
    constructor installs its signal handlers there, not in the test process)."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True, text=True,
                          timeout=60)


def test_auto_connect_waits_for_the_application_and_then_ignores_interrupts(client):
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent("""
        import os, signal, time, velkor
        link = velkor.Orlith(timeout=20.0)
        print("connected", link.is_connected, flush=True)
        os.kill(os.getpid(), signal.SIGINT)
        os.kill(os.getpid(), signal.SIGTERM)
        time.sleep(0.2)
        print("still running", flush=True)
    """)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert client.call("connect %d 20" % PORT)["ok"]
        output, errors = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert output.splitlines() == ["connected True", "still running"], errors
    assert child.returncode == 0


def test_interrupts_end_a_looping_playback(client):
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent("""
        import velkor
        state = (1, "", "", 0.1, [0.0, 0.05, 0.1], [[0.0], [1.0], [2.0]], [[0.0]] * 3, [[0.0]] * 3)
        trajectory = velkor.Trajectory.__new__(velkor.Trajectory)
        trajectory.__setstate__(state)
        link = velkor.Orlith(timeout=20.0)
        link.run_trajectory(trajectory, loop_forever=True)
        print("stopped", flush=True)
    """)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert client.call("connect %d 20" % PORT)["ok"]
        assert client.next_message()["key"] == "set-joint-position"  # playing
        child.send_signal(signal.SIGINT)
        output, errors = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert output == "stopped\n", errors


def test_auto_connect_without_application_raises_after_its_timeout():
    result = run_child("""
        import time, velkor
        start = time.monotonic()
        try:
            velkor.Orlith(timeout=0.5)
        except velkor.VelkorError as error:
            print("[velkor.exception.orlith]" in str(error))
    """)
    assert result.stdout.splitlines() == ["True"], result.stderr
