"""Waypoints and regions: defaults of the constructors, list copies and member views, conversions and state."""

import copy
import pickle

import pytest

import velkor
import _velkor_testing as testing


@pytest.mark.parametrize(
    "target, state",
    [
        (velkor.Waypoint([0.1, 0.2]), ([0.1, 0.2], [0.0, 0.0], [0.0, 0.0])),
        (velkor.Waypoint([1, 2], [3]), ([1.0, 2.0], [3.0], [0.0, 0.0])),  # lengths are not checked
        (velkor.Waypoint([1], [2], [3, 4]), ([1.0], [2.0], [3.0, 4.0])),
        (velkor.Region([0.0] * 6, [1.0] * 6), ([0.0] * 6, [1.0] * 6) + ([0.0] * 6,) * 4),
    ],
    ids=["position", "velocity", "acceleration", "region"],
)
def test_constructors_and_state(target, state):
    assert target.__getstate__() == state
    target.name = "named"
    target.tags = ["kept?"]
    for restored in [pickle.loads(pickle.dumps(target)), copy.deepcopy(target)]:
        assert restored.__getstate__() == state
        assert (restored.name, restored.tags) == ("", [])


@pytest.mark.parametrize("cls", [velkor.Waypoint, velkor.CartesianWaypoint])
def test_each_constructor_says_which_states_it_takes(cls):
    # Overload k takes position, velocity and acceleration up to its k-th;
    # its docstring calls zero only the ones it does not take.
    overloads = cls.__init__.__doc__.split("\n\n")[1:]
    texts = [" ".join(overloads[i + 1].split()) for i in range(0, len(overloads), 2)]
    assert len(texts) == 3
    assert "zero velocity and acceleration" in texts[0] or "by position data" in texts[0]
    assert "given position and velocity and zero acceleration" in texts[1]
    assert "given position, velocity, and acceleration" in texts[2]


def test_waypoint_state_accepts_integers_and_refuses_short_tuples():
    waypoint = velkor.Waypoint.__new__(velkor.Waypoint)
    waypoint.__setstate__(([0, 1], [0, 0], [0, 0]))
    assert waypoint.position == [0.0, 1.0] and isinstance(waypoint.position[0], float)
    with pytest.raises(IndexError):
        velkor.Region.__new__(velkor.Region).__setstate__(([0.0],) * 5)
    region = velkor.Region.__new__(velkor.Region)
    region.__setstate__(([0.0],) * 7)
    assert region.max_acceleration == [0.0]
    with pytest.raises(RuntimeError):
        velkor.Waypoint.__new__(velkor.Waypoint).__setstate__(("abc", [0.0], [0.0]))


def test_lists_are_copies_until_assigned():
    waypoint = velkor.Waypoint([0.1, 0.2])
    waypoint.position.append(3.0)
    assert waypoint.position == [0.1, 0.2]
    waypoint.position = [1, 2, 3]
    assert waypoint.position == [1.0, 2.0, 3.0]


@pytest.mark.parametrize("position, inside", [([0.5, 0.5], True), ([0.5], False), ([1.5, 0.5], False)])
def test_is_within_never_reads_past_a_short_list(position, inside):
    region = velkor.Region([0.0, 0.0], [1.0, 1.0])
    assert region.is_within(velkor.Waypoint(position)) is inside
    assert velkor.Waypoint([0.5, 0.5]).is_within(velkor.Waypoint(position)) is (position == [0.5, 0.5])


def test_cartesian_waypoint_defaults_and_state():
    waypoint = velkor.CartesianWaypoint(velkor.Frame(x=1.0), reference_config=[0.1, 0.2])
    assert waypoint.velocity.matrix == velkor.Frame().matrix
    assert waypoint.acceleration.matrix == velkor.Frame().matrix
    assert velkor.CartesianWaypoint(velkor.Frame()).reference_config is None
    for restored in [copy.copy(waypoint), pickle.loads(pickle.dumps(waypoint))]:
        assert restored.position.translation == [1.0, 0.0, 0.0]
        assert restored.reference_config == [0.1, 0.2]
    assert pickle.loads(pickle.dumps(velkor.CartesianWaypoint(velkor.Frame()))).reference_config is None
    older = velkor.CartesianWaypoint.__new__(velkor.CartesianWaypoint)
    older.__setstate__((velkor.Frame(x=1.0), velkor.Frame(), velkor.Frame()))  # a state of three items
    assert older.position.translation == [1.0, 0.0, 0.0] and older.reference_config is None
    view = waypoint.position
    waypoint.position = velkor.Frame(y=2.0)
    assert view.translation == [0.0, 2.0, 0.0]


def test_conversions_take_float_lists_and_frames_only():
    assert testing.pass_waypoint([0.5, 1.5]).position == [0.5, 1.5]
    with pytest.raises(TypeError):
        testing.pass_waypoint([0.5, 1])
    assert velkor.Waypoint([0, 1]).position == [0.0, 1.0]  # the constructor itself converts ints
    converted = testing.pass_cartesian_waypoint(velkor.Frame(z=0.3))
    assert converted.position.translation == [0.0, 0.0, 0.3] and converted.reference_config is None


def test_cartesian_region_bounds_are_views():
    low, high = velkor.CartesianRegionBound(0, 0, 0), velkor.CartesianRegionBound(1, 1, 1, alpha=0.5)
    assert (low.gamma, low.alpha, high.alpha) == (0.0, 0.0, 0.5)
    region = velkor.CartesianRegion(low, high)
    region.min_position.x = 0.2
    assert region.min_position.x == 0.2 and low.x == 0.0
    assert region.max_velocity.__class__ is velkor.CartesianRegionBound and region.max_velocity.x == 0.0


def test_cartesian_region_state():
    low, high = velkor.CartesianRegionBound(0, 0, 0), velkor.CartesianRegionBound(1, 1, 1)
    bare = velkor.CartesianRegion(low, high)
    assert bare.__getstate__()[6] is None
    assert copy.copy(bare).reference_config is None
    with_reference = velkor.CartesianRegion(low, high, low, high, reference_config=[0.5])
    with_reference.origin = velkor.Frame(x=1.0)
    restored = copy.copy(with_reference)
    assert restored.reference_config == [0.5] and restored.max_velocity.x == 1.0
    assert restored.origin.translation == [0.0, 0.0, 0.0]
    with pytest.raises(TypeError):
        pickle.dumps(with_reference)  # the bounds have no state of their own


@pytest.mark.parametrize(
    "call",
    [lambda: velkor.Waypoint([1.0]).is_within(None), lambda: velkor.Region([0.0], [1.0]).is_within(None),
     lambda: velkor.CartesianRegion(None, None), lambda: velkor.CartesianWaypoint(None),
     lambda: velkor.Obstacle(None), lambda: velkor.Obstacle(velkor.Box(1, 1, 1)).with_origin(None)],
    ids=["Waypoint.is_within", "Region.is_within", "CartesianRegion", "CartesianWaypoint", "Obstacle",
         "with_origin"],
)
def test_none_for_an_object_argument_is_a_type_error(call):
    with pytest.raises(TypeError):
        call()
