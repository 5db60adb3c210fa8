"""The enumeration `Result` of calculation results."""

import pickle

import pytest

import velkor

MEMBERS = [
    ("Working", 0),
    ("Finished", 1),
    ("UnknownError", -1),
    ("InvalidInputError", -100),
    ("StartInCollisionError", -101),
    ("GoalInCollisionError", -102),
]


@pytest.mark.parametrize("name, value", MEMBERS)
def test_member_values_and_module_attributes(name, value):
    member = getattr(velkor.Result, name)
    assert member.value == value
    assert int(member) == value
    assert member.name == name
    assert member == value
    assert getattr(velkor, name) is member
    assert velkor.Result(value) == member
    assert hash(member) == hash(value)
    assert repr(member) == f"<Result.{name}: {value}>"
    assert str(member) == f"Result.{name}"


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
@pytest.mark.parametrize("member", [velkor.Finished, velkor.GoalInCollisionError, velkor.Result(5)], ids=str)
def test_pickle_round_trip(member, protocol):
    restored = pickle.loads(pickle.dumps(member, protocol))
    assert type(restored) is velkor.Result
    assert restored.value == member.value


def test_members_in_registration_order():
    assert list(velkor.Result.__members__) == [name for name, _ in MEMBERS]


def test_arithmetic_with_integers():
    assert velkor.Finished == 1 and velkor.Finished != 0
    assert velkor.GoalInCollisionError < velkor.UnknownError < velkor.Working <= 0
    assert velkor.Finished >= velkor.Working
    assert (velkor.Finished | 2) == 3 and (2 | velkor.Finished) == 3
    assert (velkor.Finished & 3) == 1 and (velkor.Finished ^ 1) == 0
    assert ~velkor.Working == -1
    assert [10, 20][velkor.Finished] == 20


def test_value_that_is_no_member():
    other = velkor.Result(5)
    assert other.value == 5
    assert other.name == "???"
    assert repr(other) == "<Result.???: 5>"


def test_constructor_takes_integers_only():
    with pytest.raises(TypeError):
        velkor.Result(1.0)
