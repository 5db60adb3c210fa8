"""The Python example: a UR5e on a table beside a box, its targets, and a trajectory read back from JSON.

    PYTHONPATH=build/python /usr/bin/python3 examples/scene_example.py [trajectory.json]

It builds the scene of the C++ example, checks the start and the pick pose
against it, and finds the joint position 10 cm above the pick pose by inverse
kinematics. Given a trajectory file (such as the one `velkor-example` saves),
it reads that; otherwise it joins two smooth joint-space moves from the
start over the box to above the pick, writes them as JSON and reads them
back. Either way it prints the trajectory and checks every sample against the
robot's limits and the scene.
Exit status 0 when every check passes.
"""

import json
import math
import sys

import numpy as np

import velkor

SAMPLE_TIME = 0.004  # s
OVER_THE_BOX = [-0.2, -1.8, 0.8, -1.6, -1.57, -0.4]


def build_scene():
    robot = velkor.robots.UniversalUR5e()
    environment = velkor.Environment(robot)
    environment.add_obstacle("table", velkor.Box(1.6, 1.6, 0.05), velkor.Frame(z=-0.03), "8b8b8b")
    environment.add_obstacle("box", velkor.Box(0.12, 0.12, 0.5), velkor.Frame(x=0.62, y=0.15, z=0.25), "d04040")
    return robot, environment


def smooth_move(robot, start, goal):
    """The quintic rest-to-rest move in joint space, read from the JSON text of its samples."""
    duration = shortest_duration(robot, start, goal)
    start, goal = np.asarray(start), np.asarray(goal)
    steps = math.ceil(duration / SAMPLE_TIME)
    times = np.minimum(np.arange(steps + 1) * SAMPLE_TIME, duration)
    s = times / duration
    shape = 10 * s**3 - 15 * s**4 + 6 * s**5
    speed = (30 * s**2 - 60 * s**3 + 30 * s**4) / duration
    turn = (60 * s - 180 * s**2 + 120 * s**3) / duration**2
    delta = goal - start
    return velkor.Trajectory.from_json(json.dumps({
        "id": "example", "degrees_of_freedom": len(start),
        "duration": float(duration), "times": times.tolist(),
        "positions": (start + np.outer(shape, delta)).tolist(),
        "velocities": np.outer(speed, delta).tolist(),
        "accelerations": np.outer(turn, delta).tolist(),
    }))


def shortest_duration(robot, start, goal):
    """The quintic move's peak speed is 1.875 and its peak acceleration 5.774 times distance over time (squared)."""
    distance = np.abs(np.asarray(goal) - np.asarray(start))
    by_velocity = (1.875 * distance / np.asarray(robot.max_velocity)).max()
    by_acceleration = np.sqrt((5.774 * distance / np.asarray(robot.max_acceleration)).max())
    return 1.2 * max(by_velocity, by_acceleration, SAMPLE_TIME)


def check_samples(robot, environment, trajectory):
    """Whether every sample keeps the joint limits (positions, velocities, accelerations) and is free of collisions."""
    positions = np.array(trajectory.positions)
    velocities = np.abs(np.array(trajectory.velocities))
    accelerations = np.abs(np.array(trajectory.accelerations))
    tolerance = 1e-9
    within = ((positions >= np.array(robot.min_position) - tolerance).all()
              and (positions <= np.array(robot.max_position) + tolerance).all()
              and (velocities <= np.array(robot.max_velocity) + tolerance).all()
              and (accelerations <= np.array(robot.max_acceleration) + tolerance).all())
    colliding = [k for k, q in enumerate(trajectory.positions) if environment.check_collision(robot, q)]
    print(f"limits kept:          {'yes' if within else 'no'}")
    print(f"samples in collision: {len(colliding)} of {len(trajectory)}")
    return within and not colliding


def main(arguments):
    robot, environment = build_scene()
    start = velkor.Waypoint([-1.0, -1.2, 1.5, -1.9, -1.57, 0.0])
    pick = velkor.CartesianWaypoint(velkor.Frame(x=0.35, y=0.45, z=0.25, a=math.pi))
    above_pick = pick.position * velkor.Frame(z=-0.10)  # 10 cm back along the tool axis
    print(f"scene:                {[obstacle.name for obstacle in environment.get_obstacles()]} around {robot!r}")
    print(f"start collides:       {environment.check_collision(robot, start.position)}")
    print(f"pick pose reachable:  {not environment.check_collision(robot, pick)}")

    goal = robot.inverse_kinematics(above_pick, start.position)
    if goal is None:
        print("no joint position reaches the pose above the pick")
        return 1
    print(f"above the pick:       {np.round(goal, 4).tolist()}")

    if len(arguments) > 1:
        trajectory = velkor.Trajectory.from_json_file(arguments[1])
    else:
        # Over the box and down to above the pick: two smooth moves joined into one trajectory.
        trajectory = smooth_move(robot, start.position, OVER_THE_BOX)
        trajectory += smooth_move(robot, OVER_THE_BOX, goal)
        trajectory.motion = "to above the pick"
        trajectory = velkor.Trajectory.from_json(trajectory.to_json())
    print(f"trajectory:           {trajectory!r}, {len(trajectory)} samples")
    print(f"first state:          {trajectory.front()!r}")
    print(f"halfway position:     {np.round(trajectory.at_time(trajectory.duration / 2)[0], 4).tolist()}")
    print(f"last state:           {trajectory.back()!r}")
    path = trajectory.filter_path([0.01] * robot.degrees_of_freedom)
    print(f"sparse path:          {len(path)} waypoints within 0.01 rad of every sample")
    return 0 if check_samples(robot, environment, trajectory) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
