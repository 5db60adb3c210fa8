"""Module attributes, sub-modules and the driver packages copied into `drivers`."""

import importlib
import json
import os
import subprocess
import sys
import textwrap

import pytest

import velkor

SUBMODULES = [
    ("exceptions", "Exceptions sub-module of the Velkor Library."),
    ("robots", "Robots sub-module of the Velkor Library."),
    ("drivers", "Drivers sub-module of the Velkor Motion Library."),
]

DRIVER_TABLE = [
    ("velkor_driver_abb", "ABBDriver"),
    ("velkor_driver_doosan", "DoosanDriver"),
    ("velkor_driver_fanuc", "FanucDriver"),
    ("velkor_driver_franka", "FrankaDriver"),
    ("velkor_driver_kuka", "KukaDriver"),
    ("velkor_driver_simulated", "SimulatedDriver"),
    ("velkor_driver_universal", "UniversalDriver"),
    ("velkor_driver_yaskawa", "YaskawaDriver"),
]
COMMON_DRIVER_NAMES = ["Action", "ControllerStatus", "FutureResult", "Result", "Trigger"]


def run_python(code, extra_path=None):
    """Runs code in a fresh interpreter that sees the built module."""
    path = [str(extra_path)] if extra_path else []
    path.append(os.environ.get("PYTHONPATH", ""))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(path))
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


def public_names(module):
    return sorted(name for name in vars(module) if not name.startswith("__"))


def test_version_is_the_library_version():
    assert velkor.__version__ == "0.0.36"


def test_module_docstring():
    assert velkor.__doc__ == (
        "Next-Generation Motion Planning for Robots. Calculates highly time-optimized, "
        "collision-free, and jerk-constrained motions in less than 1ms.")


@pytest.mark.parametrize("name, doc", SUBMODULES)
def test_submodule_is_attribute_and_registered(name, doc):
    full_name = "velkor." + name
    submodule = importlib.import_module(full_name)
    assert submodule is getattr(velkor, name)
    assert sys.modules[full_name] is submodule
    assert submodule.__name__ == full_name
    assert submodule.__doc__ == doc


@pytest.mark.parametrize("statement", [
    "import velkor.exceptions; print(velkor.exceptions.VelkorError is velkor.VelkorError)",
    "from velkor.exceptions import VelkorLoadProjectError; print(VelkorLoadProjectError.__module__ == 'velkor.exceptions')",
    "import velkor.robots as r; import velkor; print(r is velkor.robots)",
    "from velkor import drivers; import sys; print(sys.modules['velkor.drivers'] is drivers)",
])
def test_submodules_import_in_a_fresh_interpreter(statement):
    assert run_python(statement).strip() == "True"


def test_importing_again_returns_the_same_module():
    assert importlib.import_module("velkor") is velkor


def test_drivers_is_empty_without_driver_packages():
    assert public_names(velkor.drivers) == []


def driver_package(origin, names, fail=False):
    lines = ["raise RuntimeError('broken driver package')"] if fail else []
    lines += [f"class {name}:\n    origin = {origin!r}" for name in names]
    return "\n".join(lines) + "\n"


DRIVER_CASES = {
    "incomplete package keeps the names before the first missing one": (
        {"velkor_driver_abb": driver_package("abb", ["Action", "ControllerStatus", "Result", "ABBDriver"])},
        {"Action": "abb", "ControllerStatus": "abb"},
    ),
    "later package overwrites the common names, driver classes accumulate": (
        {"velkor_driver_abb": driver_package("abb", COMMON_DRIVER_NAMES + ["ABBDriver"]),
         "velkor_driver_yaskawa": driver_package("yaskawa", COMMON_DRIVER_NAMES + ["YaskawaDriver"])},
        dict({name: "yaskawa" for name in COMMON_DRIVER_NAMES}, ABBDriver="abb", YaskawaDriver="yaskawa"),
    ),
    "package failing at import is skipped": (
        {"velkor_driver_doosan": driver_package("doosan", COMMON_DRIVER_NAMES + ["DoosanDriver"], fail=True),
         "velkor_driver_kuka": driver_package("kuka", COMMON_DRIVER_NAMES + ["KukaDriver"])},
        dict({name: "kuka" for name in COMMON_DRIVER_NAMES}, KukaDriver="kuka"),
    ),
    "package without its driver class keeps the common names": (
        {"velkor_driver_simulated": driver_package("simulated", COMMON_DRIVER_NAMES)},
        {name: "simulated" for name in COMMON_DRIVER_NAMES},
    ),
}


@pytest.mark.parametrize("packages, expected", DRIVER_CASES.values(), ids=DRIVER_CASES.keys())
def test_driver_types_are_copied_from_installed_packages(tmp_path, packages, expected):
    for package, source in packages.items():
        (tmp_path / f"{package}.py").write_text(source)
    output = run_python("""
        import json, velkor
        names = [n for n in vars(velkor.drivers) if not n.startswith("__")]
        print(json.dumps({n: getattr(velkor.drivers, n).origin for n in names}))
        """, extra_path=tmp_path)
    assert json.loads(output) == expected


def test_every_driver_package_is_tried(tmp_path):
    for package, driver in DRIVER_TABLE:
        (tmp_path / f"{package}.py").write_text(driver_package(package, COMMON_DRIVER_NAMES + [driver]))
    output = run_python("""
        import json, velkor
        print(json.dumps(sorted(n for n in vars(velkor.drivers) if not n.startswith("__"))))
        """, extra_path=tmp_path)
    assert json.loads(output) == sorted(COMMON_DRIVER_NAMES + [driver for _, driver in DRIVER_TABLE])


def bound_classes(scope, prefix):
    for value in list(vars(scope).values()):
        if isinstance(value, type) and type(value).__name__ == "pybind11_type":
            if value.__qualname__.startswith(prefix) and value.__module__.startswith("velkor"):
                yield value
                yield from bound_classes(value, value.__qualname__ + ".")


def test_every_bound_class_pickles_old_protocols_as_protocol_two():
    scopes = [velkor, velkor.exceptions, velkor.robots, velkor.drivers]
    classes = [cls for scope in scopes for cls in bound_classes(scope, "")]
    assert velkor.Frame in classes and velkor.Result in classes
    for cls in classes:
        assert "__reduce_ex__" in vars(cls), cls


def test_a_forked_child_exits_normally():
    # The child has none of the parent's threads, the log printers' included;
    # its normal exit runs their destructors all the same.
    out = run_python("""
        import os, sys, time
        import velkor
        pid = os.fork()
        if pid == 0:
            sys.exit(3)
        for _ in range(3000):
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                print(os.waitstatus_to_exitcode(status))
                break
            time.sleep(0.01)
        else:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            print("the child hangs")
    """)
    assert out.strip() == "3"
