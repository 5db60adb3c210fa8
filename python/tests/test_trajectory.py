"""States and trajectories: text forms, lengths, copies of the sample lists, interpolation, JSON and pickled state."""

import copy
import json
import pickle

import numpy as np
import pytest

import velkor

TIMES = [0.0, 0.1, 0.25, 0.4]
POSITIONS = np.array([[0.0, 1.0], [0.1, 0.8], [0.3, 0.5], [0.35, 0.45]])


def samples_trajectory(times=TIMES, positions=POSITIONS, trajectory_id="", motion=""):
    """A trajectory built through its pickled state: velocities and accelerations are 10 and 100 times the positions."""
    positions = np.asarray(positions, dtype=float)
    state = (positions.shape[1], trajectory_id, motion, times[-1], list(times), positions.tolist(),
             (10 * positions).tolist(), (100 * positions).tolist())
    trajectory = velkor.Trajectory.__new__(velkor.Trajectory)
    trajectory.__setstate__(state)
    return trajectory


@pytest.mark.parametrize(
    "make, text",
    [
        (lambda: velkor.State(), "<velkor.State at time=0 [s] with position= >"),
        (lambda: state_of(0.5, [0.1, -1.5707963, 2.0]), "<velkor.State at time=0.5 [s] with position= 0.1, -1.571, 2>"),
        (lambda: state_of(1e-5, [123456.0]), "<velkor.State at time=1e-05 [s] with position= 1.235e+05>"),
        (lambda: velkor.Trajectory(3), "<velkor.Trajectory with duration=0 [s]>"),
        (lambda: samples_trajectory([0.0, 2.3456789], [[0.0], [1.0]]), "<velkor.Trajectory with duration=2.34568 [s]>"),
        (lambda: samples_trajectory([0.0, 1234567.0], [[0.0], [1.0]]), "<velkor.Trajectory with duration=1.23457e+06 [s]>"),
    ],
)
def test_text_forms(make, text):
    assert repr(make()) == text


def state_of(time, position):
    state = velkor.State()
    state.time = time
    state.position = position
    return state


def test_fresh_state_and_trajectory():
    state = velkor.State()
    assert (state.time, state.position, state.velocity, state.acceleration, len(state)) == (0.0, [], [], [], 0)
    state.velocity = [1.0, 2.0, 3.0]
    state.position = [1.0]
    assert len(state) == 1  # only the position counts

    trajectory = velkor.Trajectory(3)
    assert (len(trajectory), trajectory.duration, trajectory.times, trajectory.id, trajectory.motion) == (
        0, 0.0, [], "", "")
    with pytest.raises(TypeError):
        velkor.Trajectory()
    for bad in [-1, 2.0]:
        with pytest.raises(TypeError):
            velkor.Trajectory(bad)
    assert len(velkor.Trajectory(1024).as_table()) > 0
    with pytest.raises(velkor.VelkorError, match="one without samples has at most 1024"):
        velkor.Trajectory(10**12)


def test_empty_trajectory_refuses_sample_access():
    empty = velkor.Trajectory(2)
    for call in [empty.front, empty.back, lambda: empty.at_time(0.0), lambda: empty.update_first_position([1, 2])]:
        with pytest.raises(velkor.VelkorError, match=r"\[velkor.exception.trajectory\]"):
            call()


def test_sample_lists_are_copies_and_front_back_are_the_ends():
    trajectory = samples_trajectory()
    positions = trajectory.positions
    positions[0][0] = 99.0
    assert trajectory.positions[0][0] == 0.0
    assert len(trajectory) == 4
    front, back = trajectory.front(), trajectory.back()
    assert (front.time, front.position, front.velocity) == (0.0, [0.0, 1.0], [0.0, 10.0])
    assert (back.time, back.position) == (0.4, [0.35, 0.45])
    np.testing.assert_allclose(back.acceleration, 100 * POSITIONS[-1])


@pytest.mark.parametrize("time", [-1.0, 0.0, 0.05, 0.1, 0.2, 0.399, 0.4, 7.0])
def test_at_time_is_the_linear_interpolation_clamped_to_the_ends(time):
    position, velocity, acceleration = samples_trajectory().at_time(time)
    expected = np.array([np.interp(time, TIMES, POSITIONS[:, j]) for j in range(2)])
    np.testing.assert_allclose(position, expected, rtol=0, atol=1e-12)
    np.testing.assert_allclose(velocity, 10 * expected, rtol=0, atol=1e-11)
    np.testing.assert_allclose(acceleration, 100 * expected, rtol=0, atol=1e-10)


def test_update_first_position_needs_one_value_per_joint():
    trajectory = samples_trajectory()
    trajectory.update_first_position([0.5, 0.5])
    assert trajectory.positions[0] == [0.5, 0.5]
    for short_or_long in [[0.5], [0.5, 0.5, 0.5]]:
        with pytest.raises(velkor.VelkorError, match="joint_position has"):
            trajectory.update_first_position(short_or_long)
    assert trajectory.positions[0] == [0.5, 0.5]


def test_reverse_append_slice_and_in_place_addition():
    trajectory = samples_trajectory(trajectory_id="t1", motion="m")
    reversed_ = trajectory.reverse()
    np.testing.assert_allclose(reversed_.times, 0.4 - np.array(TIMES[::-1]), atol=1e-15)
    np.testing.assert_allclose(reversed_.positions, POSITIONS[::-1])
    np.testing.assert_allclose(reversed_.velocities, -10 * POSITIONS[::-1])

    joined = samples_trajectory()
    same = joined
    joined += samples_trajectory()
    assert joined is same
    np.testing.assert_allclose(joined.times, TIMES + [0.4 + t for t in TIMES])
    assert joined.duration == pytest.approx(0.8)
    joined.append(trajectory)
    assert (len(joined), joined.id, joined.motion) == (12, "t1", "m")
    with pytest.raises(TypeError):
        joined += 1
    with pytest.raises(velkor.VelkorError, match="appended trajectory has '3'"):
        joined.append(velkor.Trajectory(3))
    with pytest.raises(TypeError):
        joined.append(None)

    part = trajectory.slice(1, 2)
    np.testing.assert_allclose(part.times, [0.0, 0.15])
    np.testing.assert_allclose(part.positions, POSITIONS[1:3])
    with pytest.raises(TypeError):
        trajectory.slice(-1, 2)


def test_filter_path_keeps_every_left_out_sample_within_the_distance():
    times = np.linspace(0.0, 1.0, 41)
    positions = np.stack([np.sin(3 * times), times ** 2], axis=1)
    trajectory = samples_trajectory(times.tolist(), positions)
    max_distance = [0.01, 0.02]
    path = np.array(trajectory.filter_path(max_distance))
    assert 2 <= len(path) < len(times)
    np.testing.assert_array_equal(path[0], positions[0])
    np.testing.assert_array_equal(path[-1], positions[-1])
    # Every sample lies within the distance of the polyline, joint by joint, at one segment parameter.
    kept = [int(np.flatnonzero((positions == p).all(axis=1))[0]) for p in path]
    for a, b in zip(kept, kept[1:]):
        for k in range(a + 1, b):
            s = np.linspace(0.0, 1.0, 2001)[:, None]
            segment = positions[a] + s * (positions[b] - positions[a])
            assert (np.abs(segment - positions[k]) <= np.array(max_distance) + 1e-12).all(axis=1).any()
    with pytest.raises(velkor.VelkorError):
        trajectory.filter_path([0.01])


def test_json_round_trip_through_text_and_file(tmp_path):
    trajectory = samples_trajectory(trajectory_id="id-7", motion="pick")
    document = json.loads(trajectory.to_json())
    assert document["degrees_of_freedom"] == 2 and document["motion"] == "pick"
    np.testing.assert_array_equal(document["positions"], POSITIONS)
    for loaded in [velkor.Trajectory.from_json(trajectory.to_json()), file_round_trip(trajectory, tmp_path)]:
        assert loaded.__getstate__() == trajectory.__getstate__()
    with pytest.raises(velkor.VelkorError, match=r"\[velkor.exception.file\]"):
        velkor.Trajectory.from_json_file(tmp_path / "missing.json")
    assert "Step" in trajectory.as_table()


def file_round_trip(trajectory, folder):
    path = folder / "trajectory.json"
    trajectory.to_json_file(path)
    return velkor.Trajectory.from_json_file(str(path))


def test_pickle_and_copies_keep_every_field():
    trajectory = samples_trajectory(trajectory_id="id", motion="motion")
    state = trajectory.__getstate__()
    assert state[:4] == (2, "id", "motion", 0.4) and state[4] == TIMES
    for restored in [pickle.loads(pickle.dumps(trajectory, protocol)) for protocol in range(pickle.HIGHEST_PROTOCOL + 1)] + [
            copy.copy(trajectory), copy.deepcopy(trajectory)]:
        assert restored is not trajectory
        assert restored.__getstate__() == state


GOOD = (2, "", "", 0.1, [0.0, 0.1], [[0.0, 0.0], [1.0, 1.0]], [[0.0, 0.0], [1.0, 1.0]], [[0.0, 0.0], [1.0, 1.0]])


def with_item(index, value):
    return GOOD[:index] + (value,) + GOOD[index + 1:]


@pytest.mark.parametrize(
    "state, error, message",
    [
        (GOOD[:7], IndexError, ""),
        (list(GOOD), TypeError, ""),
        (with_item(0, 2.0), RuntimeError, "float"),
        (with_item(0, -1), RuntimeError, "int"),
        (with_item(4, "soon"), RuntimeError, "str"),
        (with_item(5, [[0.0, 0.0]]), velkor.VelkorError, "while positions has '1'"),
        (with_item(6, [[0.0, 0.0], [1.0]]), velkor.VelkorError, "sample '1' of velocities has '1'"),
        (with_item(7, [[0.0, 0.0, 0.0], [1.0, 1.0, 1.0]]), velkor.VelkorError, "sample '0' of accelerations has '3'"),
        (with_item(4, [0.1, 0.0]), velkor.VelkorError, "must not decrease"),
        ((2, "", "", 0.0, [float("nan")], [[0.0, 0.0]], [[0.0, 0.0]], [[0.0, 0.0]]), velkor.VelkorError,
         "must be finite numbers, but sample '0' is at 'nan'"),
        ((10**12, "", "", 0.0, [], [], [], []), velkor.VelkorError, "one without samples has at most 1024"),
    ],
    ids=["short tuple", "list", "float joint count", "negative joint count", "text times", "position count",
         "velocity joints", "acceleration joints", "decreasing times", "time that is no number",
         "joint count without samples"],
)
def test_refused_states(state, error, message):
    trajectory = velkor.Trajectory.__new__(velkor.Trajectory)
    with pytest.raises(error, match=message):
        trajectory.__setstate__(state)


def test_extra_state_items_are_ignored():
    trajectory = velkor.Trajectory.__new__(velkor.Trajectory)
    trajectory.__setstate__(GOOD + ("extra",))
    assert trajectory.__getstate__() == GOOD
