"""Intrinsics and cameras: the camera matrix as numpy array, member views and the constructors' arguments."""

import numpy as np
import pytest

import velkor


def test_camera_matrix_is_a_new_column_major_float64_array():
    intrinsics = velkor.Intrinsics(600, 610, 320, 240, 640, 480)
    matrix = intrinsics.as_matrix()
    np.testing.assert_array_equal(matrix, [[600, 0, 320], [0, 610, 240], [0, 0, 1]])
    assert (matrix.dtype, matrix.shape, matrix.strides) == (np.float64, (3, 3), (8, 24))
    assert matrix.flags.f_contiguous and not matrix.flags.c_contiguous
    assert matrix.flags.owndata and matrix.flags.writeable
    matrix[0, 0] = 1.0
    assert intrinsics.focal_length_x == 600.0
    assert intrinsics.as_matrix() is not intrinsics.as_matrix()
    assert "numpy.ndarray[numpy.float64]" in velkor.Intrinsics.as_matrix.__doc__


def test_intrinsics_keep_their_values_and_take_no_float_sizes():
    intrinsics = velkor.Intrinsics(focal_length_x=1.5, focal_length_y=2.5, optical_center_x=-3.0,
                                   optical_center_y=4.0, width=0, height=-1)
    assert (intrinsics.focal_length_x, intrinsics.focal_length_y, intrinsics.optical_center_x,
            intrinsics.optical_center_y, intrinsics.width, intrinsics.height) == (1.5, 2.5, -3.0, 4.0, 0, -1)
    with pytest.raises(TypeError):
        velkor.Intrinsics(600, 610, 320, 240, 640.0, 480)
    with pytest.raises(TypeError):
        velkor.Intrinsics(600, 610, 320, 240, 640)


def test_camera_is_an_element_whose_intrinsics_read_as_a_view():
    origin = velkor.Frame(x=0.5)
    camera = velkor.Camera("realsense", "top", origin, velkor.Intrinsics(600, 610, 320, 240, 640, 480))
    assert isinstance(camera, velkor.Element)
    assert (camera.model, camera.name, camera.tags) == ("realsense", "top", [])
    assert camera.origin.translation == [0.5, 0.0, 0.0]
    view = camera.intrinsics
    view.width = 1280
    assert camera.intrinsics.width == 1280
    camera.intrinsics = velkor.Intrinsics(1, 2, 3, 4, 5, 6)
    assert camera.intrinsics.height == 6
    with pytest.raises(TypeError):
        velkor.Camera("realsense", "top", origin)
    with pytest.raises(TypeError):
        velkor.Camera("realsense", "top", None, velkor.Intrinsics(1, 2, 3, 4, 5, 6))


@pytest.mark.parametrize("make", [lambda: velkor.Intrinsics(1, 2, 3, 4, 5, 6),
                                  lambda: velkor.Camera("m", "n", velkor.Frame(), velkor.Intrinsics(1, 2, 3, 4, 5, 6))],
                         ids=["intrinsics", "camera"])
def test_neither_pickles_nor_copies(make):
    import copy
    import pickle

    for refused in [lambda o: pickle.dumps(o, 0), pickle.dumps, copy.copy, copy.deepcopy]:
        with pytest.raises(TypeError):
            refused(make())
