"""The Python example: a UR5e on a table plans a pick behind a box, and checks the trajectory sample by sample.

    PYTHONPATH=build/python /usr/bin/python3 examples/scene_example.py [trajectory.json]

It builds the scene of the C++ example, checks the start and the pick pose
against it, and plans the C++ example's motion: from the start around the box
onto the pick pose, the last 10 cm along a straight approach. Given a
trajectory file (such as the one `velkor-example` saves), it reads that
instead of planning. Either way it prints the trajectory and checks every
sample against the robot's limits and the scene.
Exit status 0 when every check passes.
"""

import math
import sys

import numpy as np

import velkor


def build_scene():
    robot = velkor.robots.UniversalUR5e()
    environment = velkor.Environment(robot)
    environment.add_obstacle("table", velkor.Box(1.6, 1.6, 0.05), velkor.Frame(z=-0.03), "8b8b8b")
    environment.add_obstacle("box", velkor.Box(0.12, 0.12, 0.5), velkor.Frame(x=0.62, y=0.15, z=0.25), "d04040")
    return robot, environment


def plan_pick(robot, environment, start, pick):
    """The motion around the box onto the pick pose, approached along the tool axis from 10 cm above."""
    motion = velkor.Motion("pick", robot, start, pick)
    motion.linear_approach = velkor.LinearSection(velkor.Frame(z=-0.10), smooth_transition=False)
    planner = velkor.Planner(environment)  # samples at the robot's 500 Hz
    planner.set_seed(1)
    trajectory = planner.plan(motion)
    if trajectory is not None:
        print(f"planning time:        {planner.last_calculation_duration:.2f} ms")
        reached = robot.calculate_tcp(trajectory.positions[-1])
        print(f"goal pose error:      {reached.translational_distance(pick.position):.2e} m, "
              f"{reached.angular_distance(pick.position):.2e} rad")
    return trajectory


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
        trajectory = plan_pick(robot, environment, start, pick)
        if trajectory is None:
            print("no collision-free trajectory found")
            return 1
    print(f"trajectory:           {trajectory!r}, {len(trajectory)} samples")
    print(f"first state:          {trajectory.front()!r}")
    print(f"halfway position:     {np.round(trajectory.at_time(trajectory.duration / 2)[0], 4).tolist()}")
    print(f"last state:           {trajectory.back()!r}")
    path = trajectory.filter_path([0.01] * robot.degrees_of_freedom)
    print(f"sparse path:          {len(path)} waypoints within 0.01 rad of every sample")
    return 0 if check_samples(robot, environment, trajectory) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
