#!/usr/bin/env python3
"""Validation of the saddle-point search, the two-coordinate grid and the two reaction paths on
real molecules, too long for the test suite: every scanned heat against a separate optimisation
with the scanned coordinates fixed, the symmetry of torsion profiles, scans resumed with "RESTART"
after chains of runs cut short by " T=0" against uninterrupted ones, and the saddle estimates of
two inversions in three methods against optimisations of the planar structure. Prints a table of
the largest deviations and the times.

Run by hand on a Release build:
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-release -j4
    bench/paths_validation.py build-release/quorb
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

LOGICAL = ["FOR005", "FOR006", "FOR009", "FOR010", "FOR011", "FOR012", "FOR013", "FOR020", "SHUTDOWN", "SETUP"]


def run(quorb, deck, keep=None):
    """Runs a deck in a fresh folder (restart files of an earlier run copied in); returns the
    listing, the folder's files and the seconds the run took."""
    folder = tempfile.mkdtemp(prefix="quorb-paths-")
    try:
        for name, data in (keep or {}).items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        with open(os.path.join(folder, "FOR005"), "w") as f:
            f.write(deck)
        env = {k: v for k, v in os.environ.items() if k not in LOGICAL}
        start = time.perf_counter()
        subprocess.run([os.path.abspath(quorb)], cwd=folder, env=env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        files = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
        return files.get("FOR006", b"").decode(), files, seconds
    finally:
        shutil.rmtree(folder)


def final_heats(listing):
    return [float(m) for m in re.findall(r"FINAL HEAT OF FORMATION =\s*(-?[\d.]+)", listing)]


def point_lines(listing):
    """The point lines of a grid or fixed-step path: the numbers after " :"."""
    return [[float(x) for x in line[2:].split()] for line in listing.splitlines() if line.startswith(" :")]


def job(keywords, title, geometry, extra=""):
    """A job: keyword and title lines, the geometry and its blank line, then the extra lines
    (path points or symmetry relations) and their blank line."""
    return " %s\n %s\n\n%s\n\n%s" % (keywords, title, geometry.strip("\n"), extra + "\n" if extra else "")


# ---- Molecules (internal coordinates; {placeholders} for the scanned values and flags) ----

WATER = """ O
 H  {r} {fr}
 H  0.96 1  {a} {fa}    0.0 0  1 2 0
"""

FORMALDEHYDE = """ C
 O  {r} {fr}
 H  1.10 1  {a} {fa}    0.0 0  1 2 0
 H  1.10 1  120.0 1  180.0 1  1 2 3
"""

PEROXIDE = """ O
 O  {r} {fr}
 H  0.96 1  105.0 1    0.0 0  2 1 0
 H  0.96 1  105.0 1  {a} {fa}  1 2 3
"""

BUTANE = """ C
 C  1.54 1
 C  1.54 1  112.0 1    0.0 0  2 1 0
 C  1.54 1  112.0 1  {t} {ft}  3 2 1
 H  1.10 1  110.0 1  180.0 1  1 2 3
 H  1.10 1  110.0 1   60.0 1  1 2 3
 H  1.10 1  110.0 1  -60.0 1  1 2 3
 H  1.10 1  109.0 1  120.0 1  2 1 3
 H  1.10 1  109.0 1 -120.0 1  2 1 3
 H  1.10 1  109.0 1  120.0 1  3 2 4
 H  1.10 1  109.0 1 -120.0 1  3 2 4
 H  1.10 1  110.0 1  180.0 1  4 3 2
 H  1.10 1  110.0 1   60.0 1  4 3 2
 H  1.10 1  110.0 1  -60.0 1  4 3 2
"""

ETHANE = """ C
 C  1.54 1
 H  1.10 1  110.0 1    0.0 0  1 2 0
 H  1.10 1  110.0 1  120.0 1  1 2 3
 H  1.10 1  110.0 1 -120.0 1  1 2 3
 H  1.10 1  110.0 1  {t} {ft}  2 1 3
 H  1.10 1  110.0 1  120.0 1  2 1 6
 H  1.10 1  110.0 1 -120.0 1  2 1 6
"""


def grid_case(quorb, name, method, molecule, r0, dr, n1, a0, da, n2):
    keywords = "%s STEP1=%g STEP2=%g POINT1=%d POINT2=%d" % (method, dr, da, n1, n2)
    listing, files, seconds = run(quorb, job(keywords, name, molecule.format(r="%.4f" % r0, fr="-1", a="%.4f" % a0, fa="-1")))
    grid = [[float(x) for x in line.split()] for line in files.get("FOR020", b"").decode().splitlines()]
    points = point_lines(listing)
    deck = ""
    for i in range(n1):
        for j in range(n2):
            deck += job(method, "fixed", molecule.format(r="%.4f" % (r0 + i * dr), fr="0", a="%.4f" % (a0 + j * da), fa="0"))
    fixed_listing, _, fixed_seconds = run(quorb, deck)
    fixed = final_heats(fixed_listing)
    ok = len(grid) == n1 * n2 == len(fixed) == len(points)
    worst = max(abs(grid[k][2] - fixed[k]) for k in range(len(fixed))) if ok else float("nan")
    # The point lines in scan order against the fixed job of their cell.
    by_cell = {}
    for p in points:
        i = round((p[0] - r0) / dr)
        j = round((p[1] - a0) / da)
        by_cell[(i, j)] = p[2]
    worst_line = max(abs(by_cell[(i, j)] - fixed[i * n2 + j]) for i in range(n1) for j in range(n2)) if ok else float("nan")
    return ["grid %s %dx%d %s" % (name, n1, n2, method), worst_line, worst,
            "%.2f s (%d fixed jobs %.2f s)" % (seconds, len(fixed), fixed_seconds)]


def pathk_case(quorb, name, method, molecule, start, step, n, symmetric):
    keywords = "%s STEP=%g POINT=%d" % (method, step, n)
    listing, _, seconds = run(quorb, job(keywords, name, molecule.format(t="%.1f" % start, ft="-1")))
    heats = [p[1] for p in point_lines(listing)]
    deck = "".join(job(method, "fixed", molecule.format(t="%.1f" % (start + k * step), ft="0")) for k in range(n))
    fixed_listing, _, fixed_seconds = run(quorb, deck)
    fixed = final_heats(fixed_listing)
    ok = len(heats) == len(fixed) == n
    worst = max(abs(h - f) for h, f in zip(heats, fixed)) if ok else float("nan")
    sym = symmetric(heats) if ok else float("nan")
    return ["path (steps) %s %s, %d points" % (name, method, n), worst, sym,
            "%.2f s (fixed jobs %.2f s)" % (seconds, fixed_seconds)]


def paths_case(quorb, name, method, molecule, start, values):
    points = " " + " ".join("%g" % v for v in values) + "\n"
    listing, _, seconds = run(quorb, job(method, name, molecule.format(r="1.30", fr="1", a="%.1f" % start, fa="-1"), points))
    heats = final_heats(listing)
    deck = "".join(job(method, "fixed", molecule.format(r="1.30", fr="1", a="%.1f" % v, fa="0")) for v in [start] + values)
    fixed_listing, _, fixed_seconds = run(quorb, deck)
    fixed = final_heats(fixed_listing)
    ok = len(heats) == len(fixed) == len(values) + 1
    worst = max(abs(h - f) for h, f in zip(heats, fixed)) if ok else float("nan")
    notices = listing.count("GEOMETRY TOO UNSTABLE FOR EXTRAPOLATION TO BE USED")
    return ["path (listed) %s %s, %d points" % (name, method, len(values) + 1), worst, "%d notices" % notices,
            "%.2f s (fixed jobs %.2f s)" % (seconds, fixed_seconds)]


def restart_chain(quorb, name, deck, values):
    """An uninterrupted run against a chain of runs cut by " T=0" after one optimiser cycle each
    and resumed with "RESTART" until one finishes."""
    whole, _, _ = run(quorb, deck)
    reference = values(whole)
    first_line, rest = deck.split("\n", 1)
    listing, files, _ = run(quorb, first_line + " T=0\n" + rest)
    runs, gathered = 1, values(listing)
    while "LACK OF TIME" in listing and runs < 200:
        keep = {k: files[k] for k in ("FOR009", "FOR010") if k in files}
        listing, files, _ = run(quorb, first_line + " RESTART T=0\n" + rest, keep)
        runs += 1
        gathered += values(listing)
    ok = len(gathered) == len(reference)
    worst = max(abs(a - b) for a, b in zip(gathered, reference)) if ok else float("nan")
    return ["restart chain %s" % name, worst, "%d runs" % runs, "" if ok else "points %d of %d" % (len(gathered), len(reference))]


def inversion(hydride, bond, up, down):
    def geometry(angle, flag):
        return (" XX\n %s  1.0 0\n H  %.2f 1 %.1f %s   0.0 0  2 1 0\n H  %.2f 0 %.1f 0 120.0 0  2 1 3\n"
                " H  %.2f 0 %.1f 0 240.0 0  2 1 3\n" % (hydride, bond, angle, flag, bond, angle, bond, angle))

    def cartesian(angle):
        return (" XX\n %s  1.0 0\n H  %.2f 1 %.1f 1   0.0 0  2 1 0\n H  %.2f 1 %.1f 1 120.0 1  2 1 3\n"
                " H  %.2f 1 %.1f 1 240.0 1  2 1 3\n" % (hydride, bond, angle, bond, angle, bond, angle))
    relations = " 3 1 4 5\n 3 2 4 5\n"
    return geometry, cartesian, relations


def out_of_plane(listing):
    """The angle (degrees) between a bond to the central atom and the plane of the three H, in the
    last Cartesian coordinates printed."""
    head = listing.rfind("    NO.       ATOM               X         Y         Z")
    lines = listing[head:].splitlines()[2:6]
    xyz = [[float(v) for v in line.split()[2:5]] for line in lines]
    u = [xyz[2][c] - xyz[1][c] for c in range(3)]
    v = [xyz[3][c] - xyz[1][c] for c in range(3)]
    d = [xyz[0][c] - xyz[1][c] for c in range(3)]
    n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    nn = math.sqrt(sum(c * c for c in n))
    dd = math.sqrt(sum(c * c for c in d))
    return math.degrees(math.asin(abs(sum(n[c] * d[c] for c in range(3))) / nn / dd))


def saddle_cases(quorb, name, hydride, bond, up, down, method):
    geometry, cartesian, relations = inversion(hydride, bond, up, down)
    refs, _, _ = run(quorb, job(method + " SYM", "planar", geometry(90.0, "0"), relations) +
                     job(method + " SYM", "pyramid", geometry(up, "1"), relations))
    planar, minimum = final_heats(refs)
    rows = []
    for form, deck in (("internal", job(method + " SADDLE SYM", name, geometry(up, "1"), relations) + geometry(down, "1") + "\n"),
                       ("XYZ", job(method + " SADDLE XYZ", name, cartesian(up)) + cartesian(down) + "\n")):
        listing, _, seconds = run(quorb, deck)
        heats = final_heats(listing)
        if len(heats) != 2:
            rows.append(["saddle %s %s %s" % (name, method, form), float("nan"), "no estimate", ""])
            continue
        rows.append(["saddle %s %s %s" % (name, method, form), heats[1] - planar,
                     "%.2f deg out of plane, %.2f above min" % (out_of_plane(listing), heats[1] - minimum),
                     "%.2f s, %d steps" % (seconds, listing.count("BAR SHORTENED"))])
    return rows


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    quorb = sys.argv[1]
    rows = []
    t0 = time.perf_counter()
    rows.append(grid_case(quorb, "water", "MNDO", WATER, 0.92, 0.01, 11, 100.0, 2.0, 11))
    rows.append(grid_case(quorb, "water", "MNDO", WATER, 0.90, 0.01, 23, 95.0, 1.0, 23))
    rows.append(grid_case(quorb, "formaldehyde", "AM1", FORMALDEHYDE, 1.18, 0.02, 5, 116.0, 2.0, 5))
    rows.append(grid_case(quorb, "peroxide", "PM3", PEROXIDE, 1.26, 0.04, 5, 60.0, 20.0, 7))

    def three_fold_and_mirror(h):  # ethane by 20 degrees from 0: t ~ t+120, 60-x ~ 60+x
        dev = [abs(h[k] - h[k + 6]) for k in range(len(h) - 6)]
        dev += [abs(h[3 - x] - h[3 + x]) for x in range(1, 4)]
        return max(dev)

    def mirror_360(h):  # butane by 15 degrees from 0 to 360: t ~ 360 - t
        return max(abs(h[k] - h[len(h) - 1 - k]) for k in range(len(h)))
    for method in ("MNDO", "AM1", "PM3"):
        rows.append(pathk_case(quorb, "ethane torsion", method, ETHANE, 0.0, 20.0, 13, three_fold_and_mirror))
    for method in ("MNDO", "MNDO GNORM=0.1"):
        rows.append(pathk_case(quorb, "butane torsion", method, BUTANE, 0.0, 15.0, 25, mirror_360))
    rows.append(paths_case(quorb, "peroxide torsion", "MNDO", PEROXIDE, 0.0, [10.0 * k for k in range(1, 19)]))
    rows.append(paths_case(quorb, "peroxide torsion", "AM1", PEROXIDE, 180.0, [180.0 - 15.0 * k for k in range(1, 12)]))

    grid_deck = job("AM1 GNORM=0.1 STEP1=0.04 STEP2=5 POINT1=3 POINT2=4", "formaldehyde",
                    FORMALDEHYDE.format(r="1.18", fr="-1", a="115.0", fa="-1"))
    rows.append(restart_chain(quorb, "formaldehyde grid 3x4 AM1", grid_deck, lambda l: [p[2] for p in point_lines(l)]))
    path_deck = job("MNDO GNORM=0.1 STEP=30 POINT=5", "ethane", ETHANE.format(t="0.0", ft="-1"))
    rows.append(restart_chain(quorb, "ethane path 5 points MNDO", path_deck, lambda l: [p[1] for p in point_lines(l)]))
    listed = job("MNDO GNORM=0.1", "peroxide", PEROXIDE.format(r="1.30", fr="1", a="60.0", fa="-1"), " 75 150 165 180\n")
    rows.append(restart_chain(quorb, "peroxide listed path MNDO", listed, final_heats))

    for method in ("MNDO", "AM1", "PM3"):
        rows += saddle_cases(quorb, "NH3", "N", 1.0, 112.0, 68.0, method)
        rows += saddle_cases(quorb, "PH3", "P", 1.4, 121.0, 59.0, method)

    print("%-52s %12s %34s  %s" % ("case", "max |dev|", "second figure", "time"))
    print("%-52s %12s %34s" % ("", "kcal/mol", ""))
    for name, dev, second, timing in rows:
        second = second if isinstance(second, str) else "%.4f" % second
        print("%-52s %12.4f %34s  %s" % (name, dev, second, timing))
    print("total %.1f s" % (time.perf_counter() - t0))
    print("grid: first figure point lines (6 decimals), second the grid heats file (3 decimals), both")
    print("against fixed-coordinate jobs; path (steps): against fixed jobs, then the symmetry deviation;")
    print("restart chain: against the uninterrupted run (every run stops after one optimiser cycle, so")
    print("each optimisation restarts many times); saddle: estimate minus the optimised planar structure.")


if __name__ == "__main__":
    main()
