#!/usr/bin/env python3
"""Analytic pair derivatives ("ANALYT") over the molecule set of bench/molecules/ (internal-
coordinate decks): per molecule and method, one deck of single SCFs in one process of the program:

  - "1SCF GRAD ANALYT": the analytic gradient (kcal/mol per Angstrom or radian, every variable);
  - "1SCF GRAD": the default gradient (pair differences, Slater overlaps) at the same point;
  - for a sample of the variables (fixed seed), the heat of the same "ANALYT" energy (and of the
    default energy) with that variable moved by +-1E-4 and +-2E-4 (Angstrom or radian), printed to
    17 digits ("DEBUG COMPFG"), whose central differences are the references of the gradients; a
    sample whose two steps disagree (an SCF that ended off its neighbours) is counted as noisy.

All SCFs are tight (SCFCRT=1.D-12). Per method it prints how many molecules ran, the largest
deviation of the analytic gradient from the differences of its energy over the sampled
variables (the requirement is 1E-3 kcal/mol per unit), the same for the default gradient and its
own energy, the same for the difference of the two gradients against the difference of the two
energies' differences (free of the chain rule to the variables, which both gradients share), and
the largest difference between the
analytic and the default gradient over all variables (what the Gaussian overlaps change in the
energy, plus the one-sided pair differences of the default).

    bench/analyt_set.py [--program build-release/quorb] [--jobs 3] [--only NAME,...]
                        [--methods MNDO,AM1,PM3,MINDO] [--sample 12] [--step 1E-4]

Runs go side by side, at most --jobs at a time (the machine is shared: keep it small).
"""
import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import tempfile

from optimisation_set import MOLECULES, ROOT, molecule_names

STEP = 1.0E-4  # Angstrom or radian
NOISE = 1.0E-3  # kcal/mol per unit: steps h and 2h differ by less (truncation) unless an SCF is off
DEGREES = 57.29577951308232
DONE = " == QUORB DONE =="
ATOM_LINE = re.compile(r"^\s*([A-Za-z]+)" + r"\s+(\S+)\s+(-?\d)" * 3 + r"\s+(\d+)\s+(\d+)\s+(\d+)\s*$")


def read_deck(name):
    """Keywords of the deck, its title and its atoms: [symbol, values, flags, references]."""
    with open(os.path.join(MOLECULES, "%s.int.dat" % name)) as f:
        lines = f.read().split("\n")
    atoms = []
    for line in lines[3:]:
        m = ATOM_LINE.match(line)
        if not m:
            break
        g = m.groups()
        atoms.append([g[0], [float(g[1]), float(g[3]), float(g[5])], [g[2], g[4], g[6]], list(g[7:10])])
    return lines[0].split(), lines[1], atoms


def variables_of(atoms):
    """(atom, coordinate) of every variable, in the program's order."""
    return [(a, c) for a, atom in enumerate(atoms) for c in range(3) if atom[2][c] == "1"]


def job(keywords, title, atoms):
    text = " " + " ".join(keywords) + "\n" + title + "\n analyt set\n"
    for symbol, values, flags, refs in atoms:
        text += " %-2s" % symbol + "".join(" %18.12f %s" % (v, f) for v, f in zip(values, flags))
        text += " %3s %3s %3s\n" % tuple(refs)
    return text + "\n"


def gradient_of(listing):
    """The GRADIENT column of the final point's table."""
    at = listing.rfind("FINAL  POINT  AND  DERIVATIVES")
    values = []
    if at < 0:
        return values
    for line in listing[at:].split("\n")[1:]:
        if "KCAL/" not in line:
            if values:
                break
            continue
        values.append(float(line.split()[5]))
    return values


def run_molecule(program, work, name, method, sample, step):
    keywords, title, atoms = read_deck(name)
    base = [method] + keywords + ["SCFCRT=1.D-12"]
    variables = variables_of(atoms)
    chosen = random.Random(name + method).sample(range(len(variables)), min(sample, len(variables)))
    deck = job(base + ["1SCF", "GRAD", "PREC", "ANALYT"], title, atoms) + job(base + ["1SCF", "GRAD", "PREC"], title, atoms)
    for extra in (["ANALYT"], []):
        for k in chosen:
            a, c = variables[k]
            for shift in (step, -step, 2.0 * step, -2.0 * step):
                moved = [[s, list(v), f, r] for s, v, f, r in atoms]
                moved[a][1][c] += shift * (1.0 if c == 0 else DEGREES)
                deck += job(base + ["1SCF", "DEBUG", "COMPFG"] + extra, title, moved)
    folder = os.path.join(work, "%s.%s" % (name, method))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "FOR005"), "w") as f:
        f.write(deck)
    proc = subprocess.run([program], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3600)
    with open(os.path.join(folder, "FOR006"), errors="replace") as f:
        jobs = f.read().split(DONE)
    result = {"name": name, "method": method, "ok": False}
    if proc.returncode != 0 or len(jobs) < 2 + 8 * len(chosen):
        return result
    analytic, default = gradient_of(jobs[0]), gradient_of(jobs[1])
    if len(analytic) != len(variables) or len(default) != len(variables):
        return result
    heats = []
    for text in jobs[2:2 + 8 * len(chosen)]:
        m = re.search(r"^ {11}HEAT OF FORMATION\s+(\S+)", text, re.M)
        heats.append(float(m.group(1)) if m else float("nan"))
    # Deviations from the differences of the heats: of the analytic gradient, of the default one,
    # and of their difference (which the chain rule to the variables, common to both, leaves out).
    # A sample whose differences at steps h and 2h disagree by more than NOISE has an SCF that
    # stopped off its neighbours at one of the points; it is counted, not compared.
    deviation = [0.0, 0.0, 0.0]
    worst, noisy = "", 0
    for n, k in enumerate(chosen):
        numeric = []
        for e in (0, 1):
            at = 4 * (e * len(chosen) + n)
            near = (heats[at] - heats[at + 1]) / (2.0 * step)
            far = (heats[at + 2] - heats[at + 3]) / (4.0 * step)
            numeric.append(near if abs(near - far) <= NOISE else None)
        if None in numeric:
            noisy += 1
            continue
        d = [abs(analytic[k] - numeric[0]), abs(default[k] - numeric[1]),
             abs((analytic[k] - default[k]) - (numeric[0] - numeric[1]))]
        if d[0] > deviation[0]:
            worst = "%d%s" % (variables[k][0] + 1, "rad"[variables[k][1]])
        deviation = [max(a, b) for a, b in zip(deviation, d)]
    result.update(ok=True, atoms=len(atoms), deviation=deviation[0], defaultDeviation=deviation[1],
                  differenceDeviation=deviation[2], worst=worst, noisy=noisy, samples=len(chosen),
                  difference=max(abs(a - d) for a, d in zip(analytic, default)))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build-release", "quorb"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--only", default="")
    parser.add_argument("--methods", default="MNDO,AM1,PM3,MINDO")
    parser.add_argument("--sample", type=int, default=12)
    parser.add_argument("--step", type=float, default=STEP)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    methods = args.methods.split(",")
    names = molecule_names(args.only)
    with tempfile.TemporaryDirectory(prefix="quorb-analyt-set-") as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(run_molecule, program, work, n, m, args.sample, args.step) for m in methods for n in names]
            results = [f.result() for f in futures]
    print("%-6s %4s %6s %7s %9s %-22s %9s %9s %9s %-18s" % ("method", "ran", "failed", "noisy", "dev.anal",
                                                              "(molecule, variable)", "dev.dflt", "dev.diff",
                                                              "max.diff", "(molecule)"))
    for method in methods:
        rs = [r for r in results if r["method"] == method and r["ok"]]
        failed = [r["name"] for r in results if r["method"] == method and not r["ok"]]
        if not rs:
            print("%-6s %4d %6d" % (method, 0, len(failed)))
            continue
        worst = max(rs, key=lambda r: r["deviation"])
        widest = max(rs, key=lambda r: r["difference"])
        print("%-6s %4d %6d %3d/%-3d %9.6f %-22s %9.6f %9.6f %9.6f %-18s" % (
            method, len(rs), len(failed), sum(r["noisy"] for r in rs), sum(r["samples"] for r in rs),
            worst["deviation"], worst["name"] + " " + worst["worst"], max(r["defaultDeviation"] for r in rs),
            max(r["differenceDeviation"] for r in rs), widest["difference"], widest["name"]))
        if failed:
            print("       not run (the program stopped): " + ", ".join(failed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
