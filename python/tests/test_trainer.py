"""The trainer from Python: evaluations of candidate intermediate positions, its errors, and that it keeps
what it was given alive."""

import gc

import pytest

import velkor
from planning_scenes import ur5e_scene

FREE_MIDDLE = [0.0, -1.9, 1.2, -1.9, -1.57, 0.0]  # above the post


def test_direct_and_detoured_candidates():
    scene = ur5e_scene()
    trainer = velkor.Trainer(scene.environment, velkor.Motion(scene.robot, scene.start, scene.goal), 3)
    assert trainer.max_number_waypoints == 3
    assert trainer.is_direct_motion_valid(velkor.Waypoint(scene.start), velkor.Waypoint(scene.goal)) is False
    through_post = trainer.calculate_motion_with_waypoints(scene.start, scene.goal, [])
    assert through_post.is_valid is False
    detour = trainer.calculate_motion_with_waypoints(velkor.Waypoint(scene.start), scene.goal, [FREE_MIDDLE])
    assert detour.is_valid is True and detour.duration > 0.0 and detour.loss > 0.0
    with pytest.raises(TypeError):
        velkor.Trainer.Result()


@pytest.mark.parametrize("offset, expected", [(-0.05, None), (-5.0, (False, 10.0, 10.0))],
                         ids=["plannable", "out-of-reach"])
def test_an_approach_section_is_evaluated_with_the_candidate(offset, expected):
    scene = ur5e_scene()
    motion = velkor.Motion(scene.robot, scene.start, scene.goal)
    motion.linear_approach = velkor.LinearSection(velkor.Frame(z=offset))
    result = velkor.Trainer(scene.environment, motion, 3).calculate_motion_with_waypoints(
        scene.start, scene.goal, [FREE_MIDDLE])
    if expected is None:
        assert result.is_valid and result.duration > 0.0
    else:
        assert (result.is_valid, result.loss, result.duration) == expected


def test_the_trainer_keeps_its_motion_and_environment_alive():
    scene = ur5e_scene()
    motion = velkor.Motion(scene.robot, scene.start, scene.goal)
    trainer = velkor.Trainer(scene.environment, motion, 2)
    environment = scene.environment
    del motion, scene, environment
    gc.collect()
    for _ in range(3):  # whatever was freed would be reused by these objects
        velkor.Motion("other", [9.0] * 6, [9.0] * 6)
    result = trainer.calculate_motion_with_waypoints([-1.0, -1.2, 1.5, -1.9, -1.57, 0.0],
                                                     [1.0, -1.2, 1.5, -1.9, -1.57, 0.0], [FREE_MIDDLE])
    assert result.is_valid


def approaching_yumi_motion():
    motion = velkor.Motion(velkor.robots.ABBYuMiIRB14000(), [0.0] * 14, [0.1] * 14)
    motion.linear_approach = velkor.LinearSection(velkor.Frame(z=-0.05))
    return motion


@pytest.mark.parametrize(
    "make, error, message",
    [
        (lambda s: velkor.Trainer(s.environment, velkor.Motion(s.start, s.goal), 3), velkor.VelkorError,
         "\n[velkor.exception.training]\n\tMotion doesn't have a defined robot.\n"),
        (lambda s: velkor.Trainer(s.environment, velkor.Motion(s.robot, s.start, s.goal), 3)
         .calculate_motion_with_waypoints(s.start, s.goal, [FREE_MIDDLE] * 4), velkor.VelkorError,
         "\n[velkor.exception.training]\n\tMore than 3 waypoints during training.\n"),
        (lambda s: velkor.Trainer(velkor.Environment(velkor.robots.ABBYuMiIRB14000()), approaching_yumi_motion(), 3),
         velkor.VelkorError,
         "\n[velkor.exception.planner]\n\tCartesian approach or retraction is currently only supported for single "
         "arm robots.\n"),
        (lambda s: velkor.Trainer(None, velkor.Motion(s.robot, s.start, s.goal), 3), TypeError, None),
        (lambda s: velkor.Trainer(s.environment, None, 3), TypeError, None),
        (lambda s: velkor.Trainer(s.environment, velkor.Motion(s.robot, s.start, s.goal), -1), TypeError, None),
    ],
    ids=["no-robot", "too-many-positions", "dual-arm-approach", "no-environment", "no-motion", "negative-count"],
)
def test_trainer_errors(make, error, message):
    scene = ur5e_scene()
    with pytest.raises(error) as raised:
        make(scene)
    if message is not None:
        assert str(raised.value) == message
