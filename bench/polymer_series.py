#!/usr/bin/env python3
"""Polyethylene in cells of 2 to 5 C2H4 mers (" MERS"), optimised, against the CH2 increment of
optimised n-alkanes, in MNDO, AM1 and PM3, each run a whole process of the program.

For each method it prints the heat of formation of every cell and its heat per CH2, the change of
the heat per CH2 from one cell to the next, the heats of the alkanes and the increments
(heat(CnH2n+2) - heat(Cn-2H2n-2)) / 2, and checks: the last two cells within 0.05 kcal/mol per
CH2 of each other, and the largest cell within 0.3 kcal/mol of the increment of C12H26 and
C10H22.

    bench/polymer_series.py [--program build-release/quorb] [--methods MNDO,AM1,PM3]
                            [--mers 2,3,4,5] [--alkanes 6,8,10,12] [--keywords "..."] [--keep FOLDER]

The program is the Release build (scripts/run-example.sh makes it).
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

CONVERGED = (" HERBERTS TEST WAS SATISFIED IN BFGS", " PETERS TEST WAS SATISFIED IN BFGS OPTIMIZATION",
             " GRADIENT TEST NOT PASSED, BUT FURTHER WORK NOT JUSTIFIED")


def polyethylene_unit():
    """Planar zigzag C2H4 unit (C-C 1.54, C-C-C 112, C-H 1.10, H-C-H 107), the next unit's first
    carbon and the translation vector from carbon 1 to it, in internal coordinates with
    optimisation flags."""
    d, th, r, hch = 1.54, 112.0, 1.10, 107.0
    t, f = math.radians(th / 2), math.radians(hch / 2)
    c1 = (0.0, 0.0, 0.0)
    c2 = (d * math.sin(t), d * math.cos(t), 0.0)
    c7 = (2 * d * math.sin(t), 0.0, 0.0)
    add = lambda a, b: tuple(x + y for x, y in zip(a, b))
    sc = lambda s, a: tuple(s * x for x in a)
    h = [add(c1, sc(r, (0, -math.cos(f), math.sin(f)))), add(c1, sc(r, (0, -math.cos(f), -math.sin(f)))),
         add(c2, sc(r, (0, math.cos(f), math.sin(f)))), add(c2, sc(r, (0, math.cos(f), -math.sin(f))))]
    atoms = [("C", c1, (0, 0, 0)), ("C", c2, (1, 0, 0)), ("H", h[0], (1, 2, 0)), ("H", h[1], (1, 2, 3)),
             ("H", h[2], (2, 1, 3)), ("H", h[3], (2, 1, 3)), ("C", c7, (2, 1, 3)), ("Tv", c7, (1, 2, 3))]
    return zmatrix(atoms)


def alkane(n):
    """All-trans CnH2n+2 from the standard start (C-C 1.54, C-H 1.10, tetrahedral angles)."""
    lines = [" C", " C  1.54 1", " C  1.54 1  109.47 1    0.0 0  2 1 0"]
    for i in range(4, n + 1):
        lines.append(f" C  1.54 1  109.47 1  180.0 1  {i - 1} {i - 2} {i - 3}")
    for t in ("180.0", " 60.0", "-60.0"):
        lines.append(f" H  1.10 1  109.47 1  {t} 1  1 2 3")
    for i in range(2, n):
        for t in (" 120.0", "-120.0"):
            lines.append(f" H  1.10 1  109.47 1 {t} 1  {i} {i - 1} {i + 1}")
    for t in ("180.0", " 60.0", "-60.0"):
        lines.append(f" H  1.10 1  109.47 1  {t} 1  {n} {n - 1} {n - 2}")
    return "\n".join(lines) + "\n"


def zmatrix(atoms):
    sub = lambda a, b: tuple(x - y for x, y in zip(a, b))
    dot = lambda a, b: sum(x * y for x, y in zip(a, b))
    cross = lambda a, b: (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
    norm = lambda a: math.sqrt(dot(a, a))
    xyz = [a[1] for a in atoms]
    out = []
    for k, (el, x, (na, nb, nc)) in enumerate(atoms):
        r = norm(sub(x, xyz[na - 1])) if na else 0.0
        ang = dih = 0.0
        if nb:
            u, v = sub(x, xyz[na - 1]), sub(xyz[nb - 1], xyz[na - 1])
            ang = math.degrees(math.acos(dot(u, v) / norm(u) / norm(v)))
        if nc:
            b1, b2, b3 = sub(xyz[na - 1], x), sub(xyz[nb - 1], xyz[na - 1]), sub(xyz[nc - 1], xyz[nb - 1])
            n1, n2 = cross(b1, b2), cross(b2, b3)
            m1 = cross(n1, tuple(c / norm(b2) for c in b2))
            dih = math.degrees(math.atan2(dot(m1, n2), dot(n1, n2)))
        flags = (1 if k >= 1 else 0, 1 if k >= 2 else 0, 1 if k >= 3 else 0)
        out.append(f" {el:2s} {r:10.6f} {flags[0]} {ang:11.6f} {flags[1]} {dih:11.6f} {flags[2]} {na} {nb} {nc}")
    return "\n".join(out) + "\n"


def run(program, folder, name, keywords, geometry):
    path = os.path.join(folder, name)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, "deck.dat"), "w") as f:
        f.write(f" {keywords}\n {name}\n\n{geometry}\n")
    env = dict(os.environ)
    for logical, file in (("FOR005", "deck.dat"), ("FOR006", "deck.out"), ("FOR009", "deck.res"),
                          ("FOR010", "deck.den"), ("FOR011", "deck.log"), ("FOR012", "deck.arc")):
        env[logical] = os.path.join(path, file)
    subprocess.run([program], env=env, cwd=path, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    listing = open(os.path.join(path, "deck.out")).read()
    m = re.search(r"FINAL HEAT OF FORMATION =\s*(-?[0-9.]+)", listing)
    heat = float(m.group(1)) if m else float("nan")
    ending = next((c.strip() for c in CONVERGED if c in listing), "NOT CONVERGED")
    return heat, ending


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--program", default=os.path.join(ROOT, "build-release", "quorb"))
    p.add_argument("--methods", default="MNDO,AM1,PM3")
    p.add_argument("--mers", default="2,3,4,5")
    p.add_argument("--alkanes", default="6,8,10,12")
    p.add_argument("--keywords", default="", help="extra keywords of every run")
    p.add_argument("--keep", help="keep the runs in this folder")
    a = p.parse_args()
    program = os.path.abspath(a.program)
    folder = a.keep or tempfile.mkdtemp(prefix="quorb-polymer-")
    mers = [int(m) for m in a.mers.split(",")]
    alkanes = [int(n) for n in a.alkanes.split(",")]
    failed = False
    for method in a.methods.split(","):
        print(f"== {method}")
        perCH2 = []
        for m in mers:
            heat, ending = run(program, folder, f"pe{m}-{method}", f"{method} MERS={m} {a.keywords}",
                               polyethylene_unit())
            perCH2.append(heat / (2 * m))
            change = "" if len(perCH2) < 2 else f"  change {perCH2[-1] - perCH2[-2]:+9.4f}"
            print(f"  polyethylene {m} mers: heat {heat:12.5f}  per CH2 {perCH2[-1]:9.4f}{change}  ({ending})")
        heats = {}
        for n in alkanes:
            heats[n], ending = run(program, folder, f"c{n}-{method}", f"{method} {a.keywords}", alkane(n))
            print(f"  C{n}H{2 * n + 2}: heat {heats[n]:12.5f}  ({ending})")
        increments = {n: (heats[n] - heats[n - 2]) / 2 for n in alkanes if n - 2 in heats}
        for n, inc in increments.items():
            print(f"  increment (C{n} - C{n - 2}) / 2: {inc:9.4f}")
        last = max(increments) if increments else None
        if len(perCH2) >= 2:
            converged = abs(perCH2[-1] - perCH2[-2]) <= 0.05
            print(f"  last two cells within 0.05: {abs(perCH2[-1] - perCH2[-2]):.4f} {'ok' if converged else 'FAIL'}")
            failed |= not converged
        if last is not None:
            agree = abs(perCH2[-1] - increments[last]) <= 0.3
            print(f"  largest cell against the increment of C{last}: {perCH2[-1] - increments[last]:+.4f} "
                  f"{'ok' if agree else 'FAIL'}")
            failed |= not agree
    if not a.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
