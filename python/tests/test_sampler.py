"""The sampler: its draws checked against an independent Mersenne Twister, seeds, and the shapes of its samples."""

import math

import numpy as np
import pytest

import velkor


class ReferenceTwister:
    """MT19937 with its reference initialisation from a 32-bit seed, written out from the published algorithm."""

    def __init__(self, seed):
        self.state = [seed & 0xFFFFFFFF]
        for i in range(1, 624):
            previous = self.state[-1]
            self.state.append((1812433253 * (previous ^ (previous >> 30)) + i) & 0xFFFFFFFF)
        self.index = 624

    def next(self):
        if self.index == 624:
            for i in range(624):
                y = (self.state[i] & 0x80000000) | (self.state[(i + 1) % 624] & 0x7FFFFFFF)
                self.state[i] = self.state[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            self.index = 0
        y = self.state[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        return y ^ (y >> 18)

    def unit(self):
        first, second = self.next(), self.next()
        return (second * 4294967296.0 + first) * 2.0**-64

    def between(self, lower, upper):
        return (upper - lower) * self.unit() + lower


def test_reference_twister_matches_the_published_sequence():
    # The 10000th output for the default seed 5489 is the standard's check value.
    twister = ReferenceTwister(5489)
    for _ in range(9999):
        twister.next()
    assert twister.next() == 4123659995


@pytest.mark.parametrize("seed", [0, 5489, 2**32 - 1, 2**63 + 12345])
def test_joint_samples_draw_position_velocity_acceleration_joint_by_joint(seed):
    region = velkor.Region([-1.0, 0.0, 2.0], [1.0, 0.5, 3.0])
    region.min_velocity, region.max_velocity = [-0.1, -0.2, -0.3], [0.1, 0.2, 0.3]
    region.min_acceleration, region.max_acceleration = [1.0, 1.0, 1.0], [2.0, 4.0, 8.0]
    sampler, reference = velkor.Sampler(seed), ReferenceTwister(seed)
    for _ in range(3):
        expected = [[], [], []]
        for i in range(3):
            expected[0].append(reference.between(region.min_position[i], region.max_position[i]))
            expected[1].append(reference.between(region.min_velocity[i], region.max_velocity[i]))
            expected[2].append(reference.between(region.min_acceleration[i], region.max_acceleration[i]))
        waypoint = sampler.sample(region)
        assert [waypoint.position, waypoint.velocity, waypoint.acceleration] == expected
        assert (waypoint.name, waypoint.tags) == ("", [])


def euler_matrix(x, y, z, a, b, c):
    def rx(t):
        return np.array([[1, 0, 0], [0, math.cos(t), -math.sin(t)], [0, math.sin(t), math.cos(t)]])

    def ry(t):
        return np.array([[math.cos(t), 0, math.sin(t)], [0, 1, 0], [-math.sin(t), 0, math.cos(t)]])

    def rz(t):
        return np.array([[math.cos(t), -math.sin(t), 0], [math.sin(t), math.cos(t), 0], [0, 0, 1]])

    matrix = np.eye(4)
    matrix[:3, :3] = rx(a) @ ry(b) @ rz(c)
    matrix[:3, 3] = [x, y, z]
    return matrix


def frame_matrix(frame):
    return np.array(frame.matrix).reshape(4, 4, order="F")


def test_cartesian_samples_build_frames_from_gamma_and_alpha_and_place_the_position_at_the_origin():
    bounds = [
        velkor.CartesianRegionBound(-0.1, 0.2, 0.3, -1.0, 0.1),
        velkor.CartesianRegionBound(0.1, 0.4, 0.5, 1.0, 0.4),
        velkor.CartesianRegionBound(0.0, 0.0, 0.0, 0.0, 0.0),
        velkor.CartesianRegionBound(0.2, 0.1, 0.0, 0.5, 0.2),
        velkor.CartesianRegionBound(-1.0, -1.0, -1.0),
        velkor.CartesianRegionBound(1.0, 1.0, 1.0, 3.0, 3.0),
    ]
    region = velkor.CartesianRegion(*bounds, reference_config=[0.5, -0.5])
    region.origin = velkor.Frame(x=1.0, y=2.0, z=3.0, c=0.5)
    sampler, reference = velkor.Sampler(42), ReferenceTwister(42)
    sample = sampler.sample(region)
    frames = []
    for lower, upper in zip(bounds[::2], bounds[1::2]):
        x, y, z, gamma, alpha = (reference.between(getattr(lower, k), getattr(upper, k))
                                 for k in ("x", "y", "z", "gamma", "alpha"))
        frames.append(euler_matrix(x, y, z, alpha * math.sin(gamma), alpha * math.cos(gamma), gamma))
    np.testing.assert_allclose(frame_matrix(sample.position), frame_matrix(region.origin) @ frames[0], atol=1e-12)
    np.testing.assert_allclose(frame_matrix(sample.velocity), frames[1], atol=1e-12)
    np.testing.assert_allclose(frame_matrix(sample.acceleration), frames[2], atol=1e-12)
    assert sample.reference_config == [0.5, -0.5]
    assert sample.origin.matrix == velkor.Frame().matrix and sample.name == ""


def next_joint_sample(sampler):
    return sampler.sample(velkor.Region([0.0], [1.0])).position[0]


def after_calls(seed, calls):
    sampler = velkor.Sampler(seed)
    for call in calls:
        call(sampler)
    return next_joint_sample(sampler)


zero = velkor.CartesianRegionBound(0.0, 0.0, 0.0)


# The Part's cases, each as the position the next draw gives afterwards: calls
# that take no draws leave it where a fresh sampler has it, and every Cartesian
# sample takes 30 outputs, as 5 one-joint samples (6 outputs each) do.
@pytest.mark.parametrize(
    "calls, same_as",
    [
        ([lambda s: s.sample(velkor.Region([], []))], []),
        ([lambda s: s.sample(velkor.CartesianRegion(zero, zero))], [next_joint_sample] * 5),
        ([lambda s: s.sample(velkor.CartesianRegion(velkor.CartesianRegionBound(-9, -9, -9, -9, -9),
                                                    velkor.CartesianRegionBound(9, 9, 9, 9, 9)))],
         [next_joint_sample] * 5),
        ([lambda s: s.sample(velkor.Region([0.0] * 4, [1.0] * 4))], [next_joint_sample] * 4),
    ],
    ids=["empty region", "zero bounds", "wide bounds", "four joints"],
)
def test_generator_advance_per_call(calls, same_as):
    assert after_calls(7, calls) == after_calls(7, same_as)


@pytest.mark.parametrize(
    "region, position, velocity, acceleration",
    [
        (velkor.Region([0.25, -1.0], [0.25, -1.0]), [0.25, -1.0], [0.0, 0.0], [0.0, 0.0]),
        (velkor.Region([], []), [], [], []),
    ],
    ids=["equal bounds", "empty"],
)
def test_exact_joint_samples(region, position, velocity, acceleration):
    waypoint = velkor.Sampler().sample(region)
    assert (waypoint.position, waypoint.velocity, waypoint.acceleration) == (position, velocity, acceleration)


def test_cartesian_region_of_zero_bounds_samples_its_origin_at_rest():
    region = velkor.CartesianRegion(zero, zero)
    region.origin = velkor.Frame(x=0.3, a=0.2)
    sample = velkor.Sampler(3).sample(region)
    np.testing.assert_allclose(sample.position.matrix, region.origin.matrix, atol=1e-15)
    assert sample.velocity.matrix == velkor.Frame().matrix == sample.acceleration.matrix
    assert sample.reference_config is None


def test_seeds_count_modulo_two_to_the_32():
    region = velkor.Region([0.0] * 3, [1.0] * 3)
    assert velkor.Sampler(11).sample(region).position == velkor.Sampler(11 + 2**32).sample(region).position
    assert velkor.Sampler(np.uint64(11)).sample(region).position == velkor.Sampler(11).sample(region).position
    assert velkor.Sampler(11).sample(region).position != velkor.Sampler(12).sample(region).position


@pytest.mark.parametrize("seed", [-1, 2**64, 1.5, "1", None])
def test_seeds_that_are_no_unsigned_64_bit_integer_are_refused(seed):
    with pytest.raises(TypeError):
        velkor.Sampler(seed)


def test_short_bounds_are_refused_and_leave_the_generator_alone():
    region = velkor.Region([0.0, 0.0], [1.0, 1.0])
    region.max_velocity = [1.0]
    sampler = velkor.Sampler(5)
    with pytest.raises(velkor.VelkorError, match="'max_velocity' has 1 entries, fewer than the 2 of its 'min_position'"):
        sampler.sample(region)
    assert next_joint_sample(sampler) == next_joint_sample(velkor.Sampler(5))


def test_samplers_neither_pickle_nor_take_none():
    import pickle

    with pytest.raises(TypeError):
        pickle.dumps(velkor.Sampler(1))
    with pytest.raises(TypeError):
        velkor.Sampler(1).sample(None)
