"""Frames: construction, composition, accessors, pickling, text form and numpy."""

import copy
import math
import pickle
import re

import numpy as np
import pytest

import velkor

NAN = float("nan")
CONFLICT_TEXT = "\n[velkor.exception.frame]\n\tEuler angles and quaternion input is conflicting.\n"


# Reference rotations, written out independently of the module.
def rx(angle):
    c, s = math.cos(angle), math.sin(angle)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


def ry(angle):
    c, s = math.cos(angle), math.sin(angle)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def rz(angle):
    c, s = math.cos(angle), math.sin(angle)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


def from_unit_quaternion(w, x, y, z):
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
        [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
        [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)],
    ])


def homogeneous(rotation=np.eye(3), translation=(0, 0, 0)):
    m = np.eye(4)
    m[:3, :3] = rotation
    m[:3, 3] = translation
    return m


def matrix_of(frame):
    return np.asarray(frame.matrix).reshape(4, 4, order="F")


def frame_of(m):
    return velkor.Frame.from_matrix(np.asarray(m).flatten(order="F"))


SAMPLE_FRAMES = [
    velkor.Frame(x=0.4, y=-0.2, z=1.3, a=0.5, b=-0.7, c=2.1),
    velkor.Frame(x=-1.0, z=0.25, qw=0.5, qx=0.5, qy=-0.5, qz=0.5),
    velkor.Frame.from_euler(0.0, 2.0, -3.0, math.pi, 0.1, -1.0),
]


class TestConstruction:
    CASES = {
        "defaults": ({}, homogeneous()),
        "translation only": (dict(x=1.0, z=3.0), homogeneous(translation=(1, 0, 3))),
        "rotation about x": (dict(a=0.3), homogeneous(rx(0.3))),
        "euler angles and translation": (dict(x=1, y=2, z=3, a=0.3, b=-0.2, c=1.1),
                                         homogeneous(rx(0.3) @ ry(-0.2) @ rz(1.1), (1, 2, 3))),
        "half turn about x": (dict(qw=0.0, qx=1.0), homogeneous(np.diag([1.0, -1.0, -1.0]))),
        "half turn about z": (dict(qw=0.0, qz=1.0), homogeneous(np.diag([-1.0, -1.0, 1.0]))),
        "unit quaternion": (dict(y=-2, qw=0.5, qx=0.5, qy=0.5, qz=0.5),
                            homogeneous(from_unit_quaternion(0.5, 0.5, 0.5, 0.5), (0, -2, 0))),
        "negative zero angle takes the quaternion": (dict(a=-0.0, qw=0.5),
                                                     homogeneous(from_unit_quaternion(0.5, 0, 0, 0))),
        "non-unit quaternion is not normalised": (dict(qw=1.0, qx=1.0),
                                                  homogeneous(from_unit_quaternion(1.0, 1.0, 0, 0))),
    }

    @pytest.mark.parametrize("kwargs, expected", CASES.values(), ids=CASES.keys())
    def test_keyword_forms(self, kwargs, expected):
        np.testing.assert_allclose(matrix_of(velkor.Frame(**kwargs)), expected, atol=1e-12)

    def test_positional_order(self):
        np.testing.assert_allclose(matrix_of(velkor.Frame(1, 2, 3, 0.3, -0.2, 1.1)),
                                   matrix_of(velkor.Frame(x=1, y=2, z=3, a=0.3, b=-0.2, c=1.1)))
        np.testing.assert_allclose(matrix_of(velkor.Frame(0, 0, 0, 0, 0, 0, 0.0, 0.0, 1.0, 0.0)),
                                   homogeneous(np.diag([-1.0, 1.0, -1.0])), atol=1e-12)

    def test_nan_angle_takes_the_euler_path(self):
        assert np.isnan(velkor.Frame(a=NAN).matrix).any()

    @pytest.mark.parametrize("kwargs", [
        dict(a=0.5, qx=0.1),
        dict(a=NAN, qx=0.5),
        dict(b=0.1, qw=1.0, qx=1e-12),
        dict(c=-1.0, qw=0.9),
        dict(a=0.2, qw=NAN),
    ], ids=["angle-and-qx", "nan-angle-and-qx", "tiny-qx", "angle-and-qw", "nan-qw"])
    def test_euler_angles_and_quaternion_conflict(self, kwargs):
        with pytest.raises(velkor.VelkorError) as caught:
            velkor.Frame(**kwargs)
        assert str(caught.value) == CONFLICT_TEXT

    def test_identity_equals_default(self):
        assert velkor.Frame().matrix == velkor.Frame.Identity().matrix == list(np.eye(4).flatten())

    STATIC_CASES = {
        "from_translation with integers": (lambda: velkor.Frame.from_translation(1, 2, 3),
                                           homogeneous(translation=(1, 2, 3))),
        "from_quaternion": (lambda: velkor.Frame.from_quaternion(x=1, y=2, z=3, qw=0, qx=0, qy=1, qz=0),
                            homogeneous(np.diag([-1.0, 1.0, -1.0]), (1, 2, 3))),
        "from_euler": (lambda: velkor.Frame.from_euler(x=0, y=0, z=1, a=0, b=0.4, c=-0.1),
                       homogeneous(ry(0.4) @ rz(-0.1), (0, 0, 1))),
        "from_matrix column-major": (lambda: velkor.Frame.from_matrix(list(range(16))),
                                     np.arange(16.0).reshape(4, 4, order="F")),
        "from_matrix numpy array": (lambda: velkor.Frame.from_matrix(np.arange(16.0)),
                                    np.arange(16.0).reshape(4, 4, order="F")),
        "numpy scalars": (lambda: velkor.Frame(x=np.float64(0.5), y=np.int32(2), a=np.float32(0.25)),
                          homogeneous(rx(0.25), (0.5, 2, 0))),
    }

    @pytest.mark.parametrize("build, expected", STATIC_CASES.values(), ids=STATIC_CASES.keys())
    def test_static_constructors(self, build, expected):
        frame = build()
        assert isinstance(frame, velkor.Frame)
        np.testing.assert_allclose(matrix_of(frame), expected, atol=1e-7)

    @pytest.mark.parametrize("data", [
        list(range(15)), list(range(17)), [list(range(4))] * 4, np.eye(4), "0123456789abcdef", [0.0] * 15 + ["1"],
    ], ids=["15", "17", "nested", "numpy-4x4", "string", "string-item"])
    def test_from_matrix_needs_16_numbers(self, data):
        with pytest.raises(TypeError):
            velkor.Frame.from_matrix(data)

    @pytest.mark.parametrize("kwargs", [dict(x="1"), dict(w=1.0), dict(x=None)], ids=["string", "unknown", "none"])
    def test_wrong_arguments_raise_type_error(self, kwargs):
        with pytest.raises(TypeError):
            velkor.Frame(**kwargs)


class TestOperations:
    @pytest.mark.parametrize("left", SAMPLE_FRAMES)
    @pytest.mark.parametrize("right", SAMPLE_FRAMES)
    def test_composition_applies_the_right_operand_first(self, left, right):
        product = left * right
        np.testing.assert_allclose(matrix_of(product), matrix_of(left) @ matrix_of(right), atol=1e-12)
        point = np.array([0.3, -1.2, 2.0, 1.0])
        np.testing.assert_allclose(matrix_of(product) @ point,
                                   matrix_of(left) @ (matrix_of(right) @ point), atol=1e-12)

    def test_composition_writes_a_homogeneous_bottom_row(self):
        skewed = np.eye(4)
        skewed[3] = [0.5, 0.5, 0.5, 2.0]
        product = frame_of(skewed) * velkor.Frame(x=1.0)
        assert matrix_of(product)[3].tolist() == [0.0, 0.0, 0.0, 1.0]

    @pytest.mark.parametrize("operand", [2, 2.0, None, [0.0] * 16, np.eye(4)], ids=repr)
    def test_multiplying_by_something_else_raises_type_error(self, operand):
        frame = velkor.Frame(x=1.0)
        with pytest.raises(TypeError):
            frame * operand
        with pytest.raises(TypeError):
            operand * frame

    @pytest.mark.parametrize("frame", SAMPLE_FRAMES)
    def test_inverse_undoes_the_frame(self, frame):
        for product in (frame.inverse() * frame, frame * frame.inverse()):
            np.testing.assert_allclose(matrix_of(product), np.eye(4), atol=1e-12)

    def test_inverse_is_the_rigid_inverse(self):
        scaled = frame_of(homogeneous(np.diag([2.0, 2.0, 2.0]), (1, 0, 0)))
        np.testing.assert_allclose(matrix_of(scaled.inverse()), homogeneous(np.diag([2.0, 2.0, 2.0]), (-2, 0, 0)))

    def test_distances_and_interpolation(self):
        start = velkor.Frame(x=1.0)
        goal = velkor.Frame(x=4.0, y=4.0, c=1.0)
        assert start.translational_distance(other=goal) == pytest.approx(5.0)
        assert start.angular_distance(goal) == pytest.approx(1.0)
        middle = start.interpolate(t=0.5, other=goal)
        np.testing.assert_allclose(matrix_of(middle), homogeneous(rz(0.5), (2.5, 2.0, 0)), atol=1e-12)

    def test_frames_are_values(self):
        frame = velkor.Frame(x=1.0)
        product = frame * velkor.Frame(y=1.0)
        assert frame.translation == [1.0, 0.0, 0.0]
        assert product is not frame


NORM = math.sqrt(0.1 ** 2 + 0.1 ** 2 + 0.9 ** 2 + 0.4 ** 2)


class TestAccessors:
    def test_matrix_and_translation(self):
        frame = velkor.Frame(x=1, y=2, z=3, a=0.2)
        assert len(frame.matrix) == 16
        assert frame.matrix[12:15] == frame.translation == [1.0, 2.0, 3.0]
        assert all(isinstance(value, float) for value in frame.translation)

    @pytest.mark.parametrize("euler", [
        [1.0, 2.0, 3.0, 0.1, 0.2, 0.3],
        [0.0, 0.0, 0.0, 2.5, -1.2, -3.0],
    ])
    def test_euler_round_trip(self, euler):
        np.testing.assert_allclose(velkor.Frame.from_euler(*euler).euler, euler, atol=1e-12)

    QUATERNIONS = {
        "identity": (velkor.Frame(), [1.0, 0.0, 0.0, 0.0]),
        "half turn about x": (velkor.Frame(qw=0, qx=1), [0.0, 1.0, 0.0, 0.0]),
        "half turn about y": (velkor.Frame(qw=0, qy=1), [0.0, 0.0, 1.0, 0.0]),
        "half turn about z": (velkor.Frame(qw=0, qz=1), [0.0, 0.0, 0.0, 1.0]),
        "rotation about x": (velkor.Frame(a=0.3), [math.cos(0.15), math.sin(0.15), 0.0, 0.0]),
        "large turn about y": (velkor.Frame(b=2.5), [math.cos(1.25), 0.0, math.sin(1.25), 0.0]),
        "large negative turn about z keeps a negative w": (velkor.Frame(c=-2.5),
                                                           [-math.cos(1.25), 0.0, 0.0, math.sin(1.25)]),
        "unit quaternion": (velkor.Frame(qw=0.8, qx=0.0, qy=0.6, qz=0.0), [0.8, 0.0, 0.6, 0.0]),
        "largest diagonal element is the middle one": (
            velkor.Frame(qw=0.1 / NORM, qx=0.1 / NORM, qy=0.9 / NORM, qz=-0.4 / NORM),
            [0.1 / NORM, 0.1 / NORM, 0.9 / NORM, -0.4 / NORM]),
        "zero trace takes the diagonal branch and keeps its sign": (
            velkor.Frame(qw=0.5, qx=-0.5, qy=0.5, qz=0.5), [-0.5, 0.5, -0.5, -0.5]),
    }

    @pytest.mark.parametrize("frame, expected", QUATERNIONS.values(), ids=QUATERNIONS.keys())
    def test_quaternion(self, frame, expected):
        np.testing.assert_allclose(frame.quaternion, expected, atol=1e-12)

    @pytest.mark.parametrize("frame", SAMPLE_FRAMES)
    def test_rotation_drops_the_translation(self, frame):
        rotation = frame.rotation
        assert isinstance(rotation, velkor.Frame)
        assert rotation.translation == [0.0, 0.0, 0.0]
        assert rotation.quaternion == frame.quaternion
        np.testing.assert_array_equal(matrix_of(rotation)[:3, :3], matrix_of(frame)[:3, :3])
        assert matrix_of(rotation)[3].tolist() == [0.0, 0.0, 0.0, 1.0]


class TestPickling:
    @pytest.mark.parametrize("frame", SAMPLE_FRAMES + [frame_of(np.arange(16.0))])
    @pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
    def test_round_trip_is_exact(self, frame, protocol):
        restored = pickle.loads(pickle.dumps(frame, protocol))
        assert isinstance(restored, velkor.Frame)
        assert restored.matrix == frame.matrix

    @pytest.mark.parametrize("duplicate", [copy.copy, copy.deepcopy])
    def test_copies_are_independent_equal_values(self, duplicate):
        frame = SAMPLE_FRAMES[0]
        duplicated = duplicate(frame)
        assert duplicated is not frame
        assert duplicated.matrix == frame.matrix

    def test_state_is_a_tuple_of_one_list_of_16_floats(self):
        state = SAMPLE_FRAMES[1].__getstate__()
        assert type(state) is tuple and len(state) == 1
        assert type(state[0]) is list
        assert state[0] == SAMPLE_FRAMES[1].matrix
        assert all(type(value) is float for value in state[0])

    ACCEPTED_STATES = {
        "tuple of integers": ((tuple(range(16)),), np.arange(16.0)),
        "numpy array": ((np.arange(16.0),), np.arange(16.0)),
        "items after the first are ignored": (([1.0] * 16, "ignored"), np.ones(16)),
    }

    @pytest.mark.parametrize("state, expected", ACCEPTED_STATES.values(), ids=ACCEPTED_STATES.keys())
    def test_restoring_accepted_states(self, state, expected):
        frame = velkor.Frame.__new__(velkor.Frame)
        frame.__setstate__(state)
        assert frame.matrix == expected.tolist()

    # A first item that is not a sequence of exactly 16 numbers fails in the
    # binding layer's cast: a RuntimeError beginning "Unable to cast Python
    # instance of type " and the type of that item. An empty tuple raises
    # IndexError, a state that is no tuple TypeError; no frame is made.
    CAST_FAILURE = (RuntimeError, r"^Unable to cast Python instance of type ")
    REFUSED_STATES = {
        "15 numbers": (([0.0] * 15,), *CAST_FAILURE + (r"list",)),
        "17 numbers": (([0.0] * 17,), *CAST_FAILURE + (r"list",)),
        "string": (("0123456789abcdef",), *CAST_FAILURE + (r"str",)),
        "item that is no number": (([0.0] * 15 + [None],), *CAST_FAILURE + (r"list",)),
        "4x4 numpy array": ((np.eye(4),), *CAST_FAILURE + (r"numpy.ndarray",)),
        "number": ((1.0,), *CAST_FAILURE + (r"float",)),
        "empty tuple": ((), IndexError, "", ""),
        "list instead of tuple": ([0.0] * 16, TypeError, "", ""),
    }

    @pytest.mark.parametrize("state, error, begins, type_name", REFUSED_STATES.values(),
                             ids=REFUSED_STATES.keys())
    def test_restoring_refused_states(self, state, error, begins, type_name):
        frame = velkor.Frame.__new__(velkor.Frame)
        with pytest.raises(error, match=begins) as raised:
            frame.__setstate__(state)
        assert type_name in str(raised.value)


class TestRepr:
    CASES = {
        "translation": (velkor.Frame(x=0.1),
                        "<velkor.Frame with position=[0.1000, 0.0000, 0.0000], orientation=["),
        "euler angles": (velkor.Frame(1, 2, 3, 0.1, 0.2, 0.3),
                         "<velkor.Frame with position=[1.0000, 2.0000, 3.0000], orientation=[0.1000, 0.2000, 0.3000]>"),
        "rounding and sign": (velkor.Frame(x=-1.23456, y=12345.678, z=0.00004),
                              "<velkor.Frame with position=[-1.2346, 12345.6780, 0.0000], orientation=["),
    }

    @pytest.mark.parametrize("frame, text", CASES.values(), ids=CASES.keys())
    def test_text_form(self, frame, text):
        assert repr(frame).startswith(text)
        assert repr(frame).endswith("]>")

    @pytest.mark.parametrize("frame", SAMPLE_FRAMES + [velkor.Frame(a=-0.5), velkor.Frame(x=3, b=-2.0)])
    def test_text_form_shows_translation_and_euler_angles(self, frame):
        match = re.fullmatch(r"<velkor\.Frame with position=\[(.*)\], orientation=\[(.*)\]>", repr(frame))
        assert match
        numbers = [float(v) for part in match.groups() for v in part.split(", ")]
        assert all(re.fullmatch(r"-?\d+\.\d{4}", v) for part in match.groups() for v in part.split(", "))
        np.testing.assert_allclose(numbers, frame.euler, atol=5e-5)
        assert 0.0 <= numbers[3] <= math.pi + 1e-4
        np.testing.assert_allclose(matrix_of(velkor.Frame.from_euler(*numbers)), matrix_of(frame), atol=1e-3)


class TestSignatures:
    EULER_DOC = "The angles a, b, c are using the extrinsic XYZ convention."
    CASES = {
        "__init__": ("__init__(self: velkor.Frame, x: float = 0.0, y: float = 0.0, z: float = 0.0, "
                     "a: float = 0.0, b: float = 0.0, c: float = 0.0, qw: float = 1.0, qx: float = 0.0, "
                     "qy: float = 0.0, qz: float = 0.0) -> None", ""),
        "__mul__": ("__mul__(self: velkor.Frame, arg0: velkor.Frame) -> velkor.Frame", ""),
        "inverse": ("inverse(self: velkor.Frame) -> velkor.Frame", ""),
        "translational_distance": ("translational_distance(self: velkor.Frame, other: velkor.Frame) -> float",
                                   "Calculates the Euclidian norm of the position difference."),
        "angular_distance": ("angular_distance(self: velkor.Frame, other: velkor.Frame) -> float",
                             "Calculates the angle of the rotational difference."),
        "interpolate": ("interpolate(self: velkor.Frame, t: float, other: velkor.Frame) -> velkor.Frame",
                        "Calculates a spherical linear interpolation between this and the other\n"
                        "frame at the interpolation parameter t."),
        "Identity": ("Identity() -> velkor.Frame", ""),
        "from_matrix": ("from_matrix(data: List[float[16]]) -> velkor.Frame", ""),
        "from_translation": ("from_translation(x: float, y: float, z: float) -> velkor.Frame", ""),
        "from_quaternion": ("from_quaternion(x: float, y: float, z: float, qw: float, qx: float, qy: float, "
                            "qz: float) -> velkor.Frame", ""),
        "from_euler": ("from_euler(x: float, y: float, z: float, a: float, b: float, c: float) -> velkor.Frame",
                       EULER_DOC),
        "__getstate__": ("__getstate__(self: velkor.Frame) -> tuple", ""),
        "__setstate__": ("__setstate__(self: velkor.Frame, arg0: tuple) -> None", ""),
        "__repr__": ("__repr__(self: velkor.Frame) -> str", ""),
    }

    @pytest.mark.parametrize("name, signature, doc", [(n, *v) for n, v in CASES.items()], ids=CASES.keys())
    def test_method_signature_and_docstring(self, name, signature, doc):
        lines = getattr(velkor.Frame, name).__doc__.split("\n", 1)
        assert lines[0] == signature
        assert lines[1].strip("\n") == doc

    def test_class_and_property_docstrings(self):
        assert velkor.Frame.__doc__ == "Represents a transformation or pose in 3D Cartesian space."
        assert velkor.Frame.euler.__doc__ == self.EULER_DOC
        for name in ("matrix", "translation", "quaternion", "rotation"):
            assert not getattr(velkor.Frame, name).__doc__
