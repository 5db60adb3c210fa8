"""The twist: built in Python from six numbers and passed on."""

import pickle

import numpy as np
import pytest

import velkor


def test_docstrings():
    assert velkor.Twist.__doc__ == "Represents a velocity in 3D Cartesian space."
    assert velkor.Twist.__init__.__doc__.splitlines()[0] == (
        "__init__(self: velkor.Twist, x: float, y: float, z: float, rx: float, ry: float, rz: float) -> None")


@pytest.mark.parametrize("args, kwargs", [
    ((0.1, 0.2, 0.3, 1.0, 2.0, 3.0), {}),
    ((), dict(x=0.1, y=0.2, z=0.3, rx=1.0, ry=2.0, rz=3.0)),
    ((0.1, 0.2, 0.3), dict(rz=3.0, ry=2.0, rx=1.0)),
    ((1, 2, 3, 4, 5, 6), {}),
    (tuple(np.arange(6, dtype=np.float64)), {}),
    (tuple(np.arange(6, dtype=np.int64)), {}),
], ids=["positional", "keywords", "mixed", "integers", "numpy-floats", "numpy-integers"])
def test_construction_forms(args, kwargs):
    assert isinstance(velkor.Twist(*args, **kwargs), velkor.Twist)


@pytest.mark.parametrize("args, kwargs", [
    ((), {}),
    ((1.0, 2.0, 3.0, 4.0, 5.0), {}),
    ((1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0), {}),
    ((1.0, 2.0, 3.0, 4.0, 5.0, "6"), {}),
    ((1.0, 2.0, 3.0, 4.0, 5.0), dict(wz=6.0)),
], ids=["none", "five", "seven", "string", "unknown-keyword"])
def test_incomplete_or_wrong_arguments_raise_type_error(args, kwargs):
    with pytest.raises(TypeError):
        velkor.Twist(*args, **kwargs)


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_twists_cannot_be_pickled_under_any_protocol(protocol):
    with pytest.raises(TypeError, match="cannot pickle 'velkor.Twist' object"):
        pickle.dumps(velkor.Twist(1.0, 2.0, 3.0, 4.0, 5.0, 6.0), protocol)
