"""The `Element` base of scene objects, reached through library-made elements."""

import pickle
import sys

import pytest

import velkor
import _velkor_testing as testing


@pytest.fixture
def element():
    return testing.make_element("gripper", ["color=Red", "Fixed"])


def test_element_cannot_be_created_directly():
    with pytest.raises(TypeError):
        velkor.Element()


def test_fields(element):
    assert isinstance(element, velkor.Element)
    assert element.name == "gripper"
    assert element.tags == ["color=Red", "Fixed"]
    assert element.origin.matrix == velkor.Frame().matrix
    element.name = "tool"
    assert element.name == "tool"


@pytest.mark.parametrize("value", [None, 3, ["a", 1]], ids=repr)
def test_fields_refuse_wrong_types(element, value):
    with pytest.raises(TypeError):
        element.tags = value
    with pytest.raises(TypeError):
        element.origin = value


def test_tags_read_as_a_new_list(element):
    tags = element.tags
    tags.append("new")
    assert element.tags == ["color=Red", "Fixed"]
    element.tags = tags
    assert element.tags == ["color=Red", "Fixed", "new"]


def test_origin_is_a_view_of_the_member(element):
    origin = element.origin
    element.origin = velkor.Frame(x=1.0, a=0.5)
    assert origin.translation == [1.0, 0.0, 0.0]
    assert origin.matrix == element.origin.matrix


def test_origin_keeps_its_element_alive(element):
    before = sys.getrefcount(element)
    origin = element.origin
    assert sys.getrefcount(element) == before + 1
    del origin
    assert sys.getrefcount(element) == before


def test_assigned_origin_is_a_copy(element):
    frame = velkor.Frame(z=2.0)
    element.origin = frame
    element.origin = velkor.Frame(z=3.0)
    assert frame.translation == [0.0, 0.0, 2.0]


TAG_CASES = [
    # tags, query, has_tag, get_parameter
    (["color=Red"], "Color", True, "Red"),
    (["color=Red"], "COLOR", True, "Red"),
    (["color=Red"], "color=red", True, None),
    (["Fixed"], "fixed", True, None),
    (["Fixed"], "fix", False, None),
    (["colorful"], "color", False, None),
    (["speed=Fast", "speed=slow"], "SPEED", True, "Fast"),
    (["note=a=b"], "note", True, "a=b"),
    (["empty="], "empty", True, ""),
    ([], "anything", False, None),
]


@pytest.mark.parametrize("tags, query, has_tag, parameter", TAG_CASES)
def test_tags_and_parameters(tags, query, has_tag, parameter):
    element = testing.make_element("e", tags)
    assert element.has_tag(tag=query) is has_tag
    assert element.get_parameter(tag=query) == parameter


def test_shared_element_is_one_python_object():
    first = testing.kept_element()
    assert testing.kept_element() is first
    first.name = "shared"
    first.origin = velkor.Frame(x=0.5, y=0.25)
    assert testing.kept_element_name() == "shared"
    assert testing.kept_element_translation() == [0.5, 0.25, 0.0]


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_elements_cannot_be_pickled_under_any_protocol(element, protocol):
    with pytest.raises(TypeError):
        pickle.dumps(element, protocol)


@pytest.mark.parametrize("name, signature, doc", [
    ("has_tag", "has_tag(self: velkor.Element, tag: str) -> bool",
     "Checks whether a tag is present on the element. Tags are case-\ninsensitive."),
    ("get_parameter", "get_parameter(self: velkor.Element, tag: str) -> Optional[str]",
     "Reads the value of a tag parameter `param=value`. Tags are case-\ninsensitive."),
])
def test_method_signatures_and_docstrings(name, signature, doc):
    first, rest = getattr(velkor.Element, name).__doc__.split("\n", 1)
    assert first == signature
    assert rest.strip("\n") == doc


@pytest.mark.parametrize("name, doc", [
    ("name", "The unique name of the element, for display and identification."),
    ("origin", "Pose of the element, relative to the parent. Is called \"base\" for\nrobots in Orlith."),
    ("tags", "Given tags of the element, might be with a parameter `param=value`."),
])
def test_property_docstrings(name, doc):
    assert getattr(velkor.Element, name).__doc__ == doc


def test_class_docstring():
    assert velkor.Element.__doc__ == "The base element of a scene"
