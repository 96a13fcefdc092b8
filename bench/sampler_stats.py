#!/usr/bin/python3
"""Statistics of the surface samplers: the tool's, the one before it, and an unbiased reference.

    bench/sampler_stats.py [--build DIR] [--seeds N]

  --build DIR  the native build (default build/native): bench/sampler_points is run from there
  --seeds N    seeds per sampler and surface (default 5)

Each sampler places a maximal set at spacing D = 1 on the surfaces of bench/sampler_points.cpp
(a plane of 100 x 100 D in 200 x 200 quads with its faces in row order, shuffled, sorted by a
10 x 10 checkerboard of materials, or with every triangle split in four; and a thin wall). For
each, pooled over the seeds (NumPy):

  bands     the density in bands about 0.2 D wide at equal offsets from a family of parallel
            lines, pooled over the family, against the mean, for the families: the mesh's lines
            across x, across y and along the diagonals (every 0.5 D), the split mesh's (0.25 D),
            and lines every 1.5 D, 2 D, 3 D and 4 D across x and y (1.5 D and 3 D are the
            sampler's tiles); points within 2 D of the plane's edge left out. The worst band of
            the worst family; bound +-10 %.
  spectrum  the 2-D periodogram (points counted on a 2048 x 2048 grid, mean of the seeds): its
            highest peak above 0.05 / D and outside the blue-noise ring 0.75 / D to 1.5 / D (up
            to 4 / D), over its noise floor, the median between 2.5 / D and 4 / D; bound 8.
  close     the fraction of the points with another within 1.025 D; bound 0.47.
  wall      two planes 0.3 D apart: the larger count over the smaller, worst seed; bound 1.2.

It also reports the density (points per D^2 away from the edges) and the closest pair (at least
D for every sampler). Prints one table.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

SURFACES = ["plane", "shuffled", "material", "split"]
SAMPLERS = ["old", "new", "reference"]
SIZE = 100.0   # the plane's side, in D
EDGE = 2.0     # points this close to the plane's edge are left out of the bands
FAMILIES = [   # name, unit normal, period
    ("mesh x", (1, 0), 0.5), ("mesh y", (0, 1), 0.5),
    ("mesh diagonal", (2 ** -0.5, -(2 ** -0.5)), 0.5 * 2 ** -0.5),
    ("split x", (1, 0), 0.25), ("split y", (0, 1), 0.25),
] + [("%g D %s" % (p, a), n, p) for p in (1.5, 2.0, 3.0, 4.0)
     for a, n in (("x", (1, 0)), ("y", (0, 1)))]


def anchors(build, sampler, surface, seed, folder):
    path = os.path.join(folder, "%s_%s_%d.bin" % (sampler, surface, seed))
    subprocess.run([os.path.join(build, "bench", "sampler_points"), sampler, surface, str(seed),
                    path], check=True)
    return np.fromfile(path, dtype="<f8").reshape(-1, 3)


def worst_band(point_sets):
    """The largest relative departure of a band's density from the mean, and its family."""
    worst = (0.0, "")
    inner = [p[(p[:, 0] > EDGE) & (p[:, 0] < SIZE - EDGE) & (p[:, 1] > EDGE) &
               (p[:, 1] < SIZE - EDGE)] for p in point_sets]
    for name, normal, period in FAMILIES:
        bands = int(np.ceil(period / 0.2 - 1e-9))
        counts = np.zeros(bands)
        for p in inner:
            offset = np.mod(p[:, 0] * normal[0] + p[:, 1] * normal[1], period)
            counts += np.bincount(np.minimum((offset / period * bands).astype(int), bands - 1),
                                  minlength=bands)
        departure = np.max(np.abs(counts / counts.mean() - 1))
        if departure > worst[0]:
            worst = (departure, name)
    return worst


def spectrum_peak(point_sets):
    """The highest periodogram peak outside the ring over the noise floor, and where it is."""
    cells = 2048
    power = np.zeros((cells, cells))
    for p in point_sets:
        grid, _, _ = np.histogram2d(p[:, 0], p[:, 1], bins=cells, range=[[0, SIZE], [0, SIZE]])
        grid -= grid.mean()
        power += np.abs(np.fft.fft2(grid)) ** 2 / len(p)
    power /= len(point_sets)
    f = np.fft.fftfreq(cells, d=SIZE / cells)
    radius = np.hypot(f[:, None], f[None, :])
    floor = np.median(power[(radius >= 2.5) & (radius <= 4)])
    outside = (radius > 0.05) & (radius <= 4) & ((radius < 0.75) | (radius > 1.5))
    peak = np.argmax(np.where(outside, power, -1))
    i, j = np.unravel_index(peak, power.shape)
    return power[i, j] / floor, (f[i], f[j])


def close_fraction(points, reach=1.025):
    """The fraction of points with another within reach, and the closest pair's distance."""
    xy = points[:, :3]
    close = np.zeros(len(xy), dtype=bool)
    nearest = np.inf
    for start in range(0, len(xy), 1024):
        block = xy[start:start + 1024]
        d2 = ((block[:, None, :] - xy[None, :, :]) ** 2).sum(axis=2)
        d2[np.arange(len(block)), np.arange(start, start + len(block))] = np.inf
        close[start:start + len(block)] = (d2 < reach * reach).any(axis=1)
        nearest = min(nearest, np.sqrt(d2.min()))
    return close.mean(), nearest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/native")
    parser.add_argument("--seeds", type=int, default=5)
    args = parser.parse_args()
    seeds = range(1, args.seeds + 1)
    print("Surface samplers at D = 1: %d seeds each; bounds: bands +-10 %%, spectrum 8, "
          "close 0.47, wall 1.2" % args.seeds)
    print("%-10s %-9s %8s %22s %22s %6s %8s" % ("sampler", "surface", "density", "bands",
                                               "spectrum", "close", "closest"))
    with tempfile.TemporaryDirectory() as folder:
        for sampler in SAMPLERS:
            for surface in SURFACES:
                sets = [anchors(args.build, sampler, surface, s, folder) for s in seeds]
                inner = np.mean([np.sum((p[:, 0] > EDGE) & (p[:, 0] < SIZE - EDGE) &
                                        (p[:, 1] > EDGE) & (p[:, 1] < SIZE - EDGE))
                                 for p in sets]) / (SIZE - 2 * EDGE) ** 2
                band, family = worst_band(sets)
                peak, where = spectrum_peak(sets)
                closes = [close_fraction(p) for p in sets]
                close = np.sum([c * len(p) for (c, _), p in zip(closes, sets)]) / sum(
                    len(p) for p in sets)
                nearest = min(n for _, n in closes)
                print("%-10s %-9s %8.4f %7.1f %% %-13s %5.1f (%5.2f,%5.2f) %6.3f %8.5f" % (
                    sampler, surface, inner, 100 * band, family, peak, where[0], where[1], close,
                    nearest))
                sys.stdout.flush()
            ratios = []
            for s in seeds:
                p = anchors(args.build, sampler, "wall", s, folder)
                low, high = np.sum(p[:, 2] < 0.15), np.sum(p[:, 2] >= 0.15)
                ratios.append(max(low, high) / max(1, min(low, high)))
            print("%-10s %-9s sides' counts: worst %.3f (mean %.3f)" % (
                sampler, "wall", max(ratios), np.mean(ratios)))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
