#!/usr/bin/env python3
"""Outer-valence ionisation energies of the Green's-function calculation ("GREENF"): water and N2
(and, with --more, ammonia, formaldehyde, methane, HF and CO) optimised in MNDO, AM1 and PM3, then
the poles of every valence level above the lowest one. For each level it prints the orbital
energy, the second-order, third-order and FINAL poles, their shifts from the orbital energy
(positive: a lower ionisation energy than Koopmans' value) and the iteration counts; then the
time of one larger case (benzene, all 30 M.O.s transformed, 15 occupied and 15 empty M.O.s in
the sums, the two highest levels).

    bench/greenf_valence.py [--program build-release/quorb] [--more] [--keep FOLDER]

The program is the Release build (scripts/run-example.sh makes it).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Geometries in internal coordinates, optimised by the default optimiser of each job.
MOLECULES = {
    "water": (" O\n H 0.96 1\n H 0.96 1 104.5 1 0 0 1 2\n", 4, 2),
    "N2": (" N\n N 1.098 1\n", 5, 3),
    "ammonia": (" N\n H 1.01 1\n H 1.01 1 106.7 1\n H 1.01 1 106.7 1 112.0 1 1 2 3\n", 4, 3),
    "formaldehyde": (" C\n O 1.22 1\n H 1.10 1 122.0 1 0 0 1 2\n H 1.10 1 122.0 1 180.0 0 1 2 3\n", 6, 4),
    "methane": (" C\n H 1.09 1\n H 1.09 1 109.47 1\n H 1.09 1 109.47 1 120.0 1 1 2 3\n"
                " H 1.09 1 109.47 1 -120.0 1 1 2 3\n", 4, 4),
    "HF": (" F\n H 0.92 1\n", 4, 1),
    "CO": (" C\n O 1.13 1\n", 5, 3),
}
BENZENE = "".join(" C %.4f 0 %.4f 0 0.0 0\n" % (1.397 * c, 1.397 * s) for c, s in
                  [(1, 0), (0.5, 0.8660254), (-0.5, 0.8660254), (-1, 0), (-0.5, -0.8660254), (0.5, -0.8660254)]) + \
          "".join(" H %.4f 0 %.4f 0 0.0 0\n" % (2.481 * c, 2.481 * s) for c, s in
                  [(1, 0), (0.5, 0.8660254), (-0.5, 0.8660254), (-1, 0), (-0.5, -0.8660254), (0.5, -0.8660254)])


def run(program, folder, name, deck):
    path = os.path.join(folder, name + ".dat")
    with open(path, "w") as f:
        f.write(deck)
    env = dict(os.environ, QUORB=program)
    start = time.time()
    proc = subprocess.run([os.path.join(ROOT, "scripts", "quorb-run"), path], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3600)
    seconds = time.time() - start
    with open(os.path.join(folder, name + ".out"), errors="replace") as f:
        return proc.returncode, f.read(), seconds


def rows(listing):
    at = listing.rfind(" RESULTS OF CALCULATION PES")
    end = listing.find("IN CALCULATED USED", at)
    found = []
    for line in listing[at:end].splitlines()[2:]:
        w = line.split()
        if len(w) == 8 and w[0].isdigit():
            found.append((int(w[0]), float(w[1]), int(w[2]), float(w[3]), int(w[4]), float(w[5]), int(w[6]),
                          float(w[7])))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build-release", "quorb"))
    parser.add_argument("--more", action="store_true")
    parser.add_argument("--keep")
    args = parser.parse_args()
    folder = args.keep or tempfile.mkdtemp(prefix="greenf-")
    os.makedirs(folder, exist_ok=True)
    names = list(MOLECULES) if args.more else ["water", "N2"]
    print("%-13s %-5s %5s %8s | %8s %6s %3s | %8s %6s %3s | %8s %6s %3s" %
          ("molecule", "meth", "level", "e(SCF)", "2nd", "shift", "IR", "3rd", "shift", "IR", "FINAL", "shift", "IR"))
    worst = 0.0
    for name in names:
        geometry, occupied, empty = MOLECULES[name]
        for method in ("MNDO", "AM1", "PM3"):
            deck = " GREENF %s\n %s\n\n%s\n0 0 0\n%d %d 2 %d 6 0 0 0 0 0\n" % (
                method, name, geometry, occupied, empty, occupied)
            status, listing, _ = run(args.program, folder, "%s.%s" % (name, method), deck)
            if status != 0:
                print("%-13s %-5s run failed (status %d)" % (name, method, status))
                continue
            for level, p2, c2, p3, c3, pf, cf, e in rows(listing):
                print("%-13s %-5s %5d %8.3f | %8.3f %+6.3f %3d | %8.3f %+6.3f %3d | %8.3f %+6.3f %3d" %
                      (name, method, level, e, p2, p2 - e, c2, p3, p3 - e, c3, pf, pf - e, cf))
                worst = max(worst, abs(p2 - e), abs(p3 - e), abs(pf - e))
    print("largest shift: %.3f eV" % worst)

    deck = " 1SCF GREENF\n benzene\n\n%s\n0 0 0\n15 15 14 15 6 0 0 0 0 0\n" % BENZENE
    status, listing, seconds = run(args.program, folder, "benzene", deck)
    cpu = re.search(r"TOTAL CPU TIME:\s*(\S+)", listing)
    print("benzene, 30 M.O.s, windows 15/15, 2 levels: status %d, %.2f s wall, CPU %s s" %
          (status, seconds, cpu.group(1) if cpu else "?"))
    if not args.keep:
        shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(main())
