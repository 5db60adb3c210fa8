"""The Python example runs with the built module and plans (or reads) a trajectory that keeps the limits and is
collision-free."""

import pathlib
import subprocess
import sys

import velkor

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "scene_example.py"


def run_example(*arguments):
    return subprocess.run([sys.executable, str(EXAMPLE), *map(str, arguments)], capture_output=True, text=True,
                          timeout=120)


def test_scene_example_plans_its_own_trajectory():
    result = run_example()
    assert result.returncode == 0, result.stdout + result.stderr
    assert "pick pose reachable:  True" in result.stdout
    assert "planning time:" in result.stdout
    assert "limits kept:          yes" in result.stdout
    assert "samples in collision: 0 of" in result.stdout


def test_scene_example_reads_a_trajectory_file(tmp_path):
    # A trajectory that stays at the start position: valid, but on the box's far side from the pick.
    still = velkor.Trajectory.from_json(
        '{"degrees_of_freedom": 6, "duration": 0.004, "times": [0.0, 0.004],'
        '"positions": [[-1.0, -1.2, 1.5, -1.9, -1.57, 0.0], [-1.0, -1.2, 1.5, -1.9, -1.57, 0.0]],'
        '"velocities": [[0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0]],'
        '"accelerations": [[0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0]]}')
    path = tmp_path / "still.json"
    still.to_json_file(path)
    result = run_example(path)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "2 samples" in result.stdout

    missing = run_example(tmp_path / "missing.json")
    assert missing.returncode != 0 and "Failed to open trajectory file" in missing.stderr
