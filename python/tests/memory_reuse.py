"""Filling freed memory with new objects, so that a view still pointing into storage that is gone reads them."""

import gc

import velkor


def reuse_freed_memory():
    """Collects garbage, then allocates many library objects of the kinds that views refer to; keep the result
    alive while the views are read."""
    gc.collect()
    filling = [velkor.Obstacle("filling", velkor.DepthMap([[float(i)] * 4] * 4, 3, 3)) for i in range(100)]
    filling += [velkor.Waypoint([float(i)] * 6) for i in range(300)]
    filling += [velkor.Frame(x=i, y=i, z=i) for i in range(300)]
    filling += [velkor.Convex.reference_orlith_file("filling%d.obj" % i, 9.0) for i in range(100)]
    return filling
