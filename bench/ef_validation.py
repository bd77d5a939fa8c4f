#!/usr/bin/env python3
"""Eigenvector following (" EF", " TS") checked over many starts, each run a whole process of the
program (the Release build):

  water    " EF" from a grid of distorted starts in MNDO, AM1 and PM3, plain and "PRECISE",
           against the default optimiser from the same start: the largest differences of heat,
           bond lengths and angle, and how many runs miss 0.01 kcal/mol, 0.001 Angstrom, 0.1
           degree, code 15 or the gradient cutoff;
  saddles  " TS" on ammonia (5 to 10 degrees from planar, several bond lengths) and HCN/HNC
           (H-C-N angle 60 to 80 degrees) in MNDO and AM1: code 15, the gradient, the number of
           negative eigenvalues of a Hessian built here by central differences of the gradient
           (single SCFs at +-0.005), ammonia's angle sum at nitrogen, and for HCN/HNC the heats
           that default optimisations reach from 0.05 either way along the negative mode
           against those of the two minima;
  set      with --set, " EF" against the default optimiser over the molecules of
           bench/molecules/ (internal-coordinate decks): closing messages, heat differences,
           SCF counts and times.

    bench/ef_validation.py [--program build-release/quorb] [--jobs 3] [--set] [--only NAME,...]
"""
import argparse
import concurrent.futures
import math
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEGREES = 180.0 / math.pi
EF_CODE = "GEOMETRY OPTIMISED USING EIGENVECTOR FOLLOWING (EF)."
PROGRAM = None


def run(deck):
    """Runs a deck in a fresh folder; returns (status, listing, seconds)."""
    folder = tempfile.mkdtemp(prefix="ef_validation.")
    with open(os.path.join(folder, "FOR005"), "w") as f:
        f.write(deck)
    env = {k: v for k, v in os.environ.items() if not k.startswith("FOR0")}
    start = time.time()
    proc = subprocess.run([PROGRAM], cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.time() - start
    try:
        with open(os.path.join(folder, "FOR006"), errors="replace") as f:
            listing = f.read()
    except OSError:
        listing = ""
    subprocess.run(["rm", "-rf", folder])
    return proc.returncode, listing, seconds


def number_after(text, label):
    at = text.rfind(label)
    if at < 0:
        return None
    m = re.match(r"\s*(-?[0-9.]+)", text[at + len(label):])
    return float(m.group(1)) if m else None


def jobs_of(listing):
    return listing.split(" == QUORB DONE ==")[:-1]


def final_point(text):
    """Values (Angstrom, degrees) and gradients of the final point table ("GRAD")."""
    at = text.rfind("   PARAMETER     ATOM    TYPE")
    values, gradient = [], []
    if at < 0:
        return values, gradient
    for line in text[at:].split("\n")[1:]:
        if "KCAL/" not in line:
            break
        t = line.split()
        values.append(float(t[-3]))
        gradient.append(float(t[-2]))
    return values, gradient


# A Z-matrix: rows (element, [3 coordinates], [3 flags], [3 partners]).
def deck_lines(z):
    out = []
    for el, c, flag, partner in z:
        out.append(" %s %s %s\n" % (el, " ".join("%.10f %d" % (c[k], flag[k]) for k in range(3)),
                                     " ".join(str(p) for p in partner)))
    return "".join(out)


def job(keywords, z):
    return " %s\n title\n\n%s\n" % (keywords, deck_lines(z))


def flagged(z):
    return [k == 0 for _, _, flag, _ in z for k in range(3) if flag[k]]


def with_values(z, values):
    out, i = [], 0
    for el, c, flag, partner in z:
        c = list(c)
        for k in range(3):
            if flag[k]:
                c[k] = values[i]
                i += 1
        out.append((el, c, flag, partner))
    return out


def to_internal(values, lengths):
    return [v if length else v / DEGREES for v, length in zip(values, lengths)]


def to_deck(values, lengths):
    return [v if length else v * DEGREES for v, length in zip(values, lengths)]


def jacobi(a):
    """Eigenvalues (ascending) and eigenvectors of a small symmetric matrix."""
    n = len(a)
    a = [row[:] for row in a]
    v = [[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
    for _ in range(100):
        if sum(a[p][q] ** 2 for p in range(n) for q in range(p + 1, n)) < 1e-24:
            break
        for p in range(n):
            for q in range(p + 1, n):
                if a[p][q] == 0.0:
                    continue
                theta = 0.5 * (a[q][q] - a[p][p]) / a[p][q]
                t = (1.0 if theta >= 0 else -1.0) / (abs(theta) + math.sqrt(theta * theta + 1.0))
                c = 1.0 / math.sqrt(t * t + 1.0)
                s = t * c
                for k in range(n):
                    a[k][p], a[k][q] = c * a[k][p] - s * a[k][q], s * a[k][p] + c * a[k][q]
                for k in range(n):
                    a[p][k], a[q][k] = c * a[p][k] - s * a[q][k], s * a[p][k] + c * a[q][k]
                for k in range(n):
                    v[k][p], v[k][q] = c * v[k][p] - s * v[k][q], s * v[k][p] + c * v[k][q]
    order = sorted(range(n), key=lambda i: a[i][i])
    return [a[i][i] for i in order], [[v[k][i] for k in range(n)] for i in order]


def hessian(method, z, x, h=0.005):
    """Central differences of single-SCF gradients at x (program units)."""
    lengths = flagged(z)
    n = len(x)
    deck = ""
    for i in range(n):
        for sign in (1, -1):
            y = list(x)
            y[i] += sign * h
            deck += job(method + " 1SCF GRAD", with_values(z, to_deck(y, lengths)))
    _, listing, _ = run(deck)
    grads = [final_point(j)[1] for j in jobs_of(listing)]
    H = [[(grads[2 * i][j] - grads[2 * i + 1][j]) / (2 * h) for j in range(n)] for i in range(n)]
    return [[0.5 * (H[i][j] + H[j][i]) for j in range(n)] for i in range(n)]


# ---- water ----

def water(a, b, angle):
    return [("O", [0, 0, 0], [0, 0, 0], [0, 0, 0]), ("H", [a, 0, 0], [1, 0, 0], [1, 0, 0]),
            ("H", [b, angle, 0], [1, 1, 0], [1, 2, 0])]


def water_case(args):
    method, precise, start = args
    keywords = method + (" PRECISE" if precise else "") + " GRAD"
    _, listing, _ = run(job(keywords + " EF", water(*start)) + job(keywords, water(*start)))
    jobs = jobs_of(listing)
    if len(jobs) != 2:
        return None
    ef, ref = final_point(jobs[0])[0], final_point(jobs[1])[0]
    return {
        "method": method, "precise": precise, "start": start,
        "code15": EF_CODE in jobs[0],
        "gnorm": number_after(jobs[0], "RMS GRADIENT ="),
        "dheat": abs(number_after(jobs[0], "FINAL HEAT OF FORMATION =") -
                     number_after(jobs[1], "FINAL HEAT OF FORMATION =")),
        "dbond": max(abs(ef[0] - ref[0]), abs(ef[1] - ref[1])),
        "dangle": abs(ef[2] - ref[2]),
        "cycles": jobs[0].count(" CYCLE:"),
    }


def water_report(pool):
    starts = [(a, b, t) for a in (0.85, 1.10) for b in (0.90, 1.15) for t in (90.0, 125.0)]
    tasks = [(m, p, s) for m in ("MNDO", "AM1", "PM3") for p in (False, True) for s in starts]
    results = [r for r in pool.map(water_case, tasks) if r]
    print("\nWater, EF against the default optimiser from %d starts per method:" % len(starts))
    print("%-5s %-8s %5s %7s %9s %9s %9s %9s %6s %6s %6s" % (
        "meth", "cutoff", "runs", "code15", "max.grad", "max.dheat", "max.dbond", "max.dang",
        ">0.01", ">.001A", ">0.1d"))
    for m in ("MNDO", "AM1", "PM3"):
        for p in (False, True):
            rs = [r for r in results if r["method"] == m and r["precise"] == p]
            cutoff = 0.01 if p else 1.0
            print("%-5s %-8s %5d %7d %9.4f %9.5f %9.5f %9.4f %6d %6d %6d" % (
                m, "PRECISE" if p else "default", len(rs), sum(r["code15"] and r["gnorm"] < cutoff for r in rs),
                max(r["gnorm"] for r in rs), max(r["dheat"] for r in rs), max(r["dbond"] for r in rs),
                max(r["dangle"] for r in rs), sum(r["dheat"] > 0.01 for r in rs),
                sum(r["dbond"] > 0.001 for r in rs), sum(r["dangle"] > 0.1 for r in rs)))


# ---- saddles ----

def ammonia(delta, r):
    """C3v ammonia with each N-H at delta degrees out of the plane, as a Z-matrix."""
    d = math.radians(delta)
    xyz = [(r * math.cos(d) * math.cos(2 * math.pi * k / 3), r * math.cos(d) * math.sin(2 * math.pi * k / 3),
            r * math.sin(d)) for k in range(3)]
    dot = sum(p * q for p, q in zip(xyz[0], xyz[1])) / (r * r)
    theta = math.degrees(math.acos(dot))
    # Dihedral H4-N-H2-H3 of the pyramid: from the three unit vectors.
    u1, u2, u3 = [[c / r for c in v] for v in xyz]

    def cross(a, b):
        return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]

    n1, n2 = cross(u1, u2), cross(u1, u3)
    cosphi = sum(p * q for p, q in zip(n1, n2)) / math.sqrt(sum(p * p for p in n1) * sum(q * q for q in n2))
    phi = math.degrees(math.acos(max(-1.0, min(1.0, cosphi))))
    return [("N", [0, 0, 0], [0, 0, 0], [0, 0, 0]), ("H", [r, 0, 0], [1, 0, 0], [1, 0, 0]),
            ("H", [r, theta, 0], [1, 1, 0], [1, 2, 0]), ("H", [r, theta, phi], [1, 1, 1], [1, 2, 3])]


def hcn(angle, cn, ch):
    return [("C", [0, 0, 0], [0, 0, 0], [0, 0, 0]), ("N", [cn, 0, 0], [1, 0, 0], [1, 0, 0]),
            ("H", [ch, angle, 0], [1, 1, 0], [1, 2, 0])]


LINEAR_HCN = [("C", [0, 0, 0], [0, 0, 0], [0, 0, 0]), ("N", [1.16, 0, 0], [1, 0, 0], [1, 0, 0]),
              ("H", [1.07, 180.0, 0], [1, 0, 0], [1, 2, 0])]
LINEAR_HNC = [("N", [0, 0, 0], [0, 0, 0], [0, 0, 0]), ("C", [1.17, 0, 0], [1, 0, 0], [1, 0, 0]),
              ("H", [0.99, 180.0, 0], [1, 0, 0], [1, 2, 0])]


def saddle_case(args):
    method, precise, kind, z = args
    _, listing, seconds = run(job(method + (" PRECISE" if precise else "") + " TS GRAD", z))
    lengths = flagged(z)
    values = final_point(listing)[0]
    out = {"method": method, "precise": precise, "kind": kind, "code15": EF_CODE in listing,
           "gnorm": number_after(listing, "RMS GRADIENT ="), "seconds": seconds}
    if len(values) != len(lengths):
        out["negative"] = None
        return out
    x = to_internal(values, lengths)
    w, vectors = jacobi(hessian(method, z, x))
    out["negative"] = sum(v < 0 for v in w)
    if kind == "ammonia":
        a, b, d = x[2], x[4], x[5]
        c = math.cos(a) * math.cos(b) + math.sin(a) * math.sin(b) * math.cos(d)
        out["planarity"] = abs((a + b + math.acos(max(-1.0, min(1.0, c)))) * DEGREES - 360.0)
    else:
        deck = ""
        for sign in (1, -1):
            y = [x[i] + sign * 0.05 * vectors[0][i] for i in range(len(x))]
            deck += job(method, with_values(z, to_deck(y, lengths)))
        deck += job(method, LINEAR_HCN) + job(method, LINEAR_HNC)
        heats = [number_after(j, "FINAL HEAT OF FORMATION =") for j in jobs_of(run(deck)[1])]
        if len(heats) == 4 and None not in heats:
            ends = sorted(heats[:2])
            out["descent"] = max(abs(ends[0] - heats[2]), abs(ends[1] - heats[3]))
        else:
            out["descent"] = float("inf")
    return out


def saddle_report(pool):
    methods = ("MNDO", "AM1")
    tasks = [(m, p, "ammonia", ammonia(d, r)) for m in methods for p in (False, True) for d in (5.0, 7.5, 10.0)
             for r in (0.98, 1.03)]
    tasks += [(m, p, "HCN/HNC", hcn(t, cn, ch)) for m in methods for p in (False, True)
              for t in (60.0, 65.0, 70.0, 75.0, 80.0) for cn, ch in ((1.20, 1.20), (1.25, 1.30))]
    results = list(pool.map(saddle_case, tasks))
    print("\nTransition states: planarity is |sum of the H-N-H angles - 360| (degrees), descent the largest")
    print("difference (kcal/mol) of the two descents' heats from the HCN and HNC minima:")
    print("%-5s %-8s %-8s %5s %7s %9s %10s %12s %12s" % ("meth", "cutoff", "saddle", "runs", "code15", "max.grad",
                                                        "one.neg.ev", "max.planar", "max.descent"))
    for m in methods:
        for p in (False, True):
            for kind in ("ammonia", "HCN/HNC"):
                rs = [r for r in results if r["method"] == m and r["precise"] == p and r["kind"] == kind]
                cutoff = 0.01 if p else 1.0
                planar = max((r.get("planarity", 0.0) for r in rs), default=0.0)
                descent = max((r.get("descent", 0.0) for r in rs), default=0.0)
                print("%-5s %-8s %-8s %5d %7d %9.4f %10d %12.5f %12.5f" % (
                    m, "PRECISE" if p else "default", kind, len(rs),
                    sum(r["code15"] and (r["gnorm"] or 9) < cutoff for r in rs),
                    max(r["gnorm"] or float("nan") for r in rs), sum(r["negative"] == 1 for r in rs), planar,
                    descent))


# ---- the molecule set ----

def set_case(args):
    name, method = args
    with open(os.path.join(HERE, "molecules", name + ".int.dat")) as f:
        lines = f.read().split("\n")
    first = lines[0].split()

    def deck(extra):
        return "\n".join([" " + " ".join([method] + first + extra)] + lines[1:])

    _, ef, ef_seconds = run(deck(["EF", "GEO-OK"]))
    _, ref, ref_seconds = run(deck([]))
    code = "15" if EF_CODE in ef else ("16" if "NUMBER OF -VE ROOTS INCORRECT" in ef else "other")
    h1, h2 = number_after(ef, "FINAL HEAT OF FORMATION ="), number_after(ref, "FINAL HEAT OF FORMATION =")
    return {"name": name, "method": method, "code": code,
            "dheat": (h1 - h2) if h1 is not None and h2 is not None else None,
            "scf": number_after(ef, "SCF CALCULATIONS  ="), "scf_ref": number_after(ref, "SCF CALCULATIONS  ="),
            "seconds": ef_seconds, "seconds_ref": ref_seconds}


def set_report(pool, only):
    with open(os.path.join(HERE, "molecules", "index.txt")) as f:
        names = [l.split()[0] for l in f if l.strip() and not l.startswith("#")]
    if only:
        names = [n for n in names if n in set(only.split(","))]
    results = list(pool.map(set_case, [(n, "MNDO") for n in names]))
    print("\nMolecule set, MNDO, EF against the default optimiser (heat EF - default, kcal/mol):")
    print("%-18s %5s %10s %7s %7s %8s %8s" % ("molecule", "code", "dheat", "SCF", "SCFdef", "sec", "secdef"))
    for r in sorted(results, key=lambda r: r["name"]):
        print("%-18s %5s %10s %7s %7s %8.2f %8.2f" % (
            r["name"], r["code"], "%.4f" % r["dheat"] if r["dheat"] is not None else "-",
            "%d" % r["scf"] if r["scf"] else "-", "%d" % r["scf_ref"] if r["scf_ref"] else "-",
            r["seconds"], r["seconds_ref"]))


def main():
    global PROGRAM
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", default=os.path.join(ROOT, "build-release", "quorb"))
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--set", action="store_true", help="also run the molecule set of bench/molecules/")
    p.add_argument("--only", default="", help="molecules of the set to run (names, comma-separated)")
    a = p.parse_args()
    PROGRAM = os.path.abspath(a.program)
    if not os.access(PROGRAM, os.X_OK):
        sys.exit("no program at %s: build it with scripts/run-example.sh" % PROGRAM)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        water_report(pool)
        saddle_report(pool)
        if a.set:
            set_report(pool, a.only)


if __name__ == "__main__":
    main()
