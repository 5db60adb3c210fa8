"""The main example from Python: a UR5e on a table picks up at a pose behind a box.

The robot starts at a joint position, moves around the box and comes down onto
the goal pose along a straight approach of 10 cm. The program prints the
outcome and a few samples; given a file name, it also saves the trajectory as JSON.

    PYTHONPATH=build/python /usr/bin/python3 examples/plan_example.py [output file]
"""

import math
import sys

import velkor


def print_samples(trajectory, rows):
    print("%9s" % "time [s]" + "".join("  %8s" % ("q%d" % (j + 1)) for j in range(len(trajectory.positions[0]))))
    count = len(trajectory)
    for row in range(rows):
        k = (count - 1) * row // (rows - 1)
        print("%9.3f" % trajectory.times[k] + "".join("  %8.4f" % q for q in trajectory.positions[k]))


def main():
    robot = velkor.robots.UniversalUR5e()
    environment = velkor.Environment(robot)
    environment.add_obstacle("table", velkor.Box(1.6, 1.6, 0.05), velkor.Frame(z=-0.03), "8b8b8b")
    environment.add_obstacle("box", velkor.Box(0.12, 0.12, 0.5), velkor.Frame(x=0.62, y=0.15, z=0.25), "d04040")

    # Start with the tool on one side of the box; pick up on the other, tool
    # pointing down, 25 cm above the table.
    start = [-1.0, -1.2, 1.5, -1.9, -1.57, 0.0]
    pick = velkor.Frame(x=0.35, y=0.45, z=0.25, a=math.pi)

    motion = velkor.Motion("pick", robot, start, velkor.CartesianWaypoint(pick))
    # From 10 cm above, in the tool frame, stopping where the approach begins.
    motion.linear_approach = velkor.LinearSection(velkor.Frame(z=-0.10), smooth_transition=False)

    planner = velkor.Planner(environment)
    planner.set_seed(1)
    trajectory = planner.plan(motion)

    print("Motion 'pick' of a UR5e around a box onto a pose with a 10 cm approach")
    if trajectory is None:
        print("success:            no (no collision-free trajectory found)")
        return 1
    reached = robot.calculate_tcp(trajectory.positions[-1])
    print("success:            yes")
    print("planning time:      %.2f ms" % planner.last_calculation_duration)
    print("duration:           %.3f s in %d samples of %.3f s" % (trajectory.duration, len(trajectory),
                                                                  planner.delta_time))
    print("goal pose error:    %.2e m, %.2e rad" % (reached.translational_distance(pick), reached.angular_distance(pick)))
    print_samples(trajectory, 8)
    if len(sys.argv) > 1:
        trajectory.to_json_file(sys.argv[1])
        print("trajectory saved:   " + sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
