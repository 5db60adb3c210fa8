"""The planning example runs as a user would run it and saves a trajectory that loads back."""

import pathlib
import subprocess
import sys

import velkor
from planning_scenes import limit_faults

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "plan_example.py"


def test_the_example_plans_and_saves_its_trajectory(tmp_path):
    output = tmp_path / "trajectory.json"
    run = subprocess.run([sys.executable, str(EXAMPLE), str(output)], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "success:            yes" in run.stdout
    trajectory = velkor.Trajectory.from_json_file(output)
    assert limit_faults(trajectory, velkor.robots.UniversalUR5e()) == []
