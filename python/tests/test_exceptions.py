"""The two exception types and how library errors reach Python."""

import pytest

import velkor
import velkor.exceptions
import _velkor_testing as testing


def error_text(category, message):
    return f"\n[velkor.exception.{category}]\n\t{message}\n"


@pytest.mark.parametrize("error_type, qualified_name", [
    (velkor.VelkorError, "velkor.VelkorError"),
    (velkor.exceptions.VelkorLoadProjectError, "velkor.exceptions.VelkorLoadProjectError"),
])
def test_exception_types_derive_directly_from_exception(error_type, qualified_name):
    assert error_type.__bases__ == (Exception,)
    assert f"{error_type.__module__}.{error_type.__qualname__}" == qualified_name


def test_exceptions_submodule_holds_the_same_velkor_error():
    assert velkor.exceptions.VelkorError is velkor.VelkorError


def test_project_error_is_not_a_velkor_error():
    assert not issubclass(velkor.exceptions.VelkorLoadProjectError, velkor.VelkorError)


@pytest.mark.parametrize("throw, expected_type, expected_text", [
    (lambda: testing.throw_velkor_error("planner", "Please pass a valid 'robot' to the planner."),
     velkor.VelkorError, error_text("planner", "Please pass a valid 'robot' to the planner.")),
    (lambda: testing.throw_velkor_error("orlith", ""), velkor.VelkorError, error_text("orlith", "")),
    (lambda: testing.throw_load_project_error("Could not find a project file at 'x.zip'."),
     velkor.exceptions.VelkorLoadProjectError, error_text("project", "Could not find a project file at 'x.zip'.")),
    (lambda: testing.throw_standard_error("invalid_argument", "bad"), ValueError, "bad"),
    (lambda: testing.throw_standard_error("out_of_range", "far"), IndexError, "far"),
    (lambda: testing.throw_standard_error("overflow_error", "big"), OverflowError, "big"),
    (lambda: testing.throw_standard_error("runtime_error", "io"), RuntimeError, "io"),
    (lambda: testing.throw_standard_error("other", ""), RuntimeError, "Caught an unknown exception!"),
], ids=["velkor", "velkor-empty", "project", "invalid_argument", "out_of_range", "overflow", "runtime",
        "unknown"])
def test_native_errors_are_translated(throw, expected_type, expected_text):
    with pytest.raises(Exception) as caught:
        throw()
    assert type(caught.value) is expected_type
    assert str(caught.value) == expected_text
    assert caught.value.args == (expected_text,)


@pytest.mark.parametrize("throw, expected_type, expected_text", [
    (lambda: testing.throw_velkor_error("project", b"bad \xff byte"), velkor.VelkorError,
     error_text("project", "bad \ufffd byte")),
    (lambda: testing.throw_load_project_error(b"at '\xffcell'"), velkor.exceptions.VelkorLoadProjectError,
     error_text("project", "at '\ufffdcell'")),
    (lambda: testing.throw_standard_error("invalid_argument", b"\xfe"), ValueError, "\ufffd"),
    (lambda: testing.throw_standard_error("out_of_range", b"far \xc3"), IndexError, "far \ufffd"),
    (lambda: testing.throw_standard_error("overflow_error", b"\xff"), OverflowError, "\ufffd"),
    (lambda: testing.throw_standard_error("runtime_error", b"io \xff"), RuntimeError, "io \ufffd"),
], ids=["velkor", "project", "invalid_argument", "out_of_range", "overflow", "runtime"])
def test_texts_that_are_no_utf8_keep_their_readable_part(throw, expected_type, expected_text):
    with pytest.raises(Exception) as caught:
        throw()
    assert type(caught.value) is expected_type
    assert caught.value.args == (expected_text,)


def test_handler_for_velkor_error_does_not_catch_a_failed_project_load():
    with pytest.raises(velkor.exceptions.VelkorLoadProjectError):
        try:
            testing.throw_load_project_error("Could not read the project file at 'p'.")
        except velkor.VelkorError:
            pytest.fail("a project-loading error was caught as VelkorError")
