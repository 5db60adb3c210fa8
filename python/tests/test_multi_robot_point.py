"""The multi-robot point: what its constructor and its conversion from a dictionary accept."""

import pytest

import velkor


def test_empty_dictionary_gives_an_opaque_point():
    point = velkor.MultiRobotPoint({})
    assert set(dir(point)) <= set(dir(object())) | {"__dict__", "__module__", "__weakref__", "__reduce_ex__"}


def test_signature_names_the_python_classes():
    assert velkor.MultiRobotPoint.__init__.__doc__ == (
        "__init__(self: velkor.MultiRobotPoint, map: dict[velkor.Robot, Union[list[float], velkor.Waypoint, "
        "velkor.CartesianWaypoint]]) -> None\n")


@pytest.mark.parametrize("argument", [{"arm": [0.0]}, {1: velkor.Waypoint([0.0])}, [], None, {None: [0.0]}])
def test_anything_but_a_dictionary_keyed_by_robots_is_refused(argument):
    with pytest.raises(TypeError):
        velkor.MultiRobotPoint(argument)


def test_points_neither_pickle_nor_copy():
    import copy
    import pickle

    for refused in [pickle.dumps, copy.copy]:
        with pytest.raises(TypeError):
            refused(velkor.MultiRobotPoint({}))
