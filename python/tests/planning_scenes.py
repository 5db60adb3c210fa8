"""Scenes that the planning tests share, and the checks of planned trajectories made with numpy alone."""

import numpy as np

import velkor

UR5E_START = [-1.0, -1.2, 1.5, -1.9, -1.57, 0.0]
UR5E_GOAL = [1.0, -1.2, 1.5, -1.9, -1.57, 0.0]
PANDA_START = [-1.0, -0.3, 0.0, -2.2, 0.0, 1.9, 0.785]
PANDA_GOAL = [1.0, -0.3, 0.0, -2.2, 0.0, 1.9, 0.785]


class Scene:
    """A robot on a floor with a post between its start and goal."""

    def __init__(self, name, make_robot, start, goal, post_at):
        self.name = name
        self.robot = make_robot()
        self.start = start
        self.goal = goal
        self.environment = velkor.Environment(self.robot)
        self.environment.add_obstacle("floor", velkor.Box(3.0, 3.0, 0.02), velkor.Frame(z=-0.02), "888888")
        post = velkor.Frame(x=post_at[0], y=post_at[1], z=0.25)
        self.environment.add_obstacle("post", velkor.Box(0.1, 0.1, 0.5), post, "ff0000")
        self.planner = velkor.Planner(self.environment)
        self.planner.set_seed(1)


def ur5e_scene():
    return Scene("UR5e", velkor.robots.UniversalUR5e, UR5E_START, UR5E_GOAL, (0.6, 0.15))


def panda_scene():
    return Scene("Panda", velkor.robots.FrankaPanda, PANDA_START, PANDA_GOAL, (0.55, 0.0))


SCENES = [ur5e_scene, panda_scene]


def samples(trajectory):
    """Times, positions, velocities and accelerations as numpy arrays."""
    return (np.array(trajectory.times), np.array(trajectory.positions), np.array(trajectory.velocities),
            np.array(trajectory.accelerations))


def streamed_faults(positions, velocities, accelerations, period, robot, relative, absolute):
    """The limits as a controller streams the positions alone, one per control period: their finite
    differences (resting before the first sample and after the last, where the motion rests)."""
    rests = [bool(np.all(np.abs(velocities[k]) <= 1e-6) and np.all(np.abs(accelerations[k]) <= 1e-6))
             for k in (0, -1)]
    stream = np.vstack([positions[:1]] * (3 if rests[0] else 0) + [positions] +
                       [positions[-1:]] * (3 if rests[1] else 0))
    faults = []
    for order, (name, limit) in enumerate([("velocity", robot.max_velocity),
                                           ("acceleration", robot.max_acceleration),
                                           ("jerk", robot.max_jerk)], start=1):
        values = np.diff(stream, n=order, axis=0) / period**order
        if len(values) and np.any(np.abs(values) > np.array(limit) * (1.0 + relative) + absolute):
            faults.append("streamed " + name + " limit")
    return faults


def limit_faults(trajectory, robot, relative=1e-6, absolute=1e-9):
    """What breaks the robot's limits, worked out from the samples alone: positions, velocities and
    accelerations at every sample, jerk as the change of acceleration between consecutive samples,
    and the positions alone as streamed one per control period (the longest step).
    No time repeats (where two pieces meet, their state is one sample)."""
    times, positions, velocities, accelerations = samples(trajectory)
    faults = []
    if len(times) < 2 or not np.all(np.diff(times) > 0.0):
        faults.append("times do not increase")
    if not (np.all(np.isfinite(positions)) and np.all(np.isfinite(velocities)) and np.all(np.isfinite(accelerations))):
        faults.append("samples that are not finite")
    low, high = np.array(robot.min_position), np.array(robot.max_position)
    if np.any(positions < low - 1e-9) or np.any(positions > high + 1e-9):
        faults.append("position limit")
    for name, values, limit in [("velocity", velocities, robot.max_velocity),
                                ("acceleration", accelerations, robot.max_acceleration)]:
        if np.any(np.abs(values) > np.array(limit) * (1.0 + relative) + absolute):
            faults.append(name + " limit")
    steps = np.diff(times)
    jerk = np.diff(accelerations, axis=0) / steps[:, None]
    if np.any(np.abs(jerk) > np.array(robot.max_jerk) * (1.0 + relative) + absolute):
        faults.append("jerk limit")
    if len(steps) and np.all(steps > 0.0) and not faults:
        faults += streamed_faults(positions, velocities, accelerations, steps.max(), robot, relative, absolute)
    return faults


def colliding_samples(scene, trajectory, joint_step=1e-3):
    """The times at which the robot collides: at the samples and on the straight joint lines between them
    that a controller drives, checked at most `joint_step` apart in every joint."""
    times, positions = np.array(trajectory.times), np.array(trajectory.positions)
    found = []
    for k in range(len(times)):
        parts = 1
        if k + 1 < len(times):
            parts = max(1, int(np.ceil(np.max(np.abs(positions[k + 1] - positions[k])) / joint_step)))
        for i in range(parts):
            s = i / parts
            q = positions[k] if i == 0 else positions[k] + s * (positions[k + 1] - positions[k])
            if scene.environment.check_collision(scene.robot, list(q)):
                found.append(times[k] if i == 0 else times[k] + s * (times[k + 1] - times[k]))
                break
    return found
