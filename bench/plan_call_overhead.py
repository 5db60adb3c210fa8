"""Overhead of a Python plan call over the same C++ call, side by side.

The README's UR5e motion (joint position to joint position around a box) is
planned from C++ by velkor-bench-plan-call and from Python here, in alternating
rounds so that both see the same load of the machine. Every call starts from
the same random state, so both do the same work; only the plan call is timed.
Beside the whole call, each side reports the part of it outside the
calculation that the planner times itself (last_calculation_duration): the
difference of those two is the binding's cost, measured in one process each
and so hardly moved by the machine's load.

    PYTHONPATH=build/python /usr/bin/python3 bench/plan_call_overhead.py \
        [--program build/bench/velkor-bench-plan-call] [--rounds 5] [--calls 30]
"""

import argparse
import statistics
import subprocess
import time

import velkor

START = [-1.0, -1.2, 1.5, -1.9, -1.57, 0.0]
GOAL = [1.0, -1.2, 1.5, -1.9, -1.57, 0.0]


def python_median_ms(calls):
    robot = velkor.robots.UniversalUR5e()
    environment = velkor.Environment(robot)
    environment.add_obstacle("box", velkor.Box(0.1, 0.1, 0.5), velkor.Frame(x=0.6, y=0.15, z=0.25), "ff0000")
    planner = velkor.Planner(environment)
    times, outside = [], []
    for _ in range(calls):
        planner.set_seed(1)
        started = time.perf_counter()
        trajectory = planner.plan(START, GOAL)
        times.append((time.perf_counter() - started) * 1000.0)
        outside.append(times[-1] - planner.last_calculation_duration)
        if trajectory is None:
            raise SystemExit("no trajectory found from Python")
    return statistics.median(times), statistics.median(outside), len(trajectory)


def cpp_median_ms(program, calls):
    output = subprocess.run([program, str(calls)], check=True, capture_output=True, text=True).stdout
    fields = dict(line.split(" ", 1) for line in output.splitlines())
    return float(fields["cpp"].split()[0]), float(fields["outside"]), int(fields["samples"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default="build/bench/velkor-bench-plan-call")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--calls", type=int, default=30)
    arguments = parser.parse_args()

    cpp, python, cpp_outside, python_outside = [], [], [], []
    for round_number in range(arguments.rounds):
        cpp_ms, cpp_out, cpp_samples = cpp_median_ms(arguments.program, arguments.calls)
        python_ms, python_out, python_samples = python_median_ms(arguments.calls)
        if cpp_samples != python_samples:
            raise SystemExit(f"different trajectories: {cpp_samples} samples in C++, {python_samples} in Python")
        cpp.append(cpp_ms)
        python.append(python_ms)
        cpp_outside.append(cpp_out)
        python_outside.append(python_out)
        print(f"round {round_number + 1}: C++ {cpp_ms:.4f} ms ({cpp_out:.4f} outside the calculation), "
              f"Python {python_ms:.4f} ms ({python_out:.4f} outside) "
              f"(median of {arguments.calls} calls each, {cpp_samples} samples)")
    cpp_ms, python_ms = statistics.median(cpp), statistics.median(python)
    binding_ms = statistics.median(python_outside) - statistics.median(cpp_outside)
    print(f"median over rounds: C++ {cpp_ms:.4f} ms, Python {python_ms:.4f} ms, "
          f"difference {python_ms - cpp_ms:+.4f} ms ({100.0 * (python_ms / cpp_ms - 1.0):+.2f} %)")
    print(f"binding's cost (outside the calculation, Python minus C++): {binding_ms:+.4f} ms "
          f"({100.0 * binding_ms / cpp_ms:+.3f} % of the C++ call)")


if __name__ == "__main__":
    main()
