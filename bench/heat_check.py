#!/usr/bin/env python3
"""Final heats of formation of the molecule set of bench/molecules/ in MNDO, AM1, PM3 and
MINDO/3, as a single point ("1SCF") and as a default optimisation of each internal-coordinate
deck, each run a whole process of the program: a check that a change of the code leaves the
results as they were.

    bench/heat_check.py --record FILE [--program build-release/quorb] [--jobs 3] [--only NAME,...]
    bench/heat_check.py --compare FILE [--program ...] [--tolerance 1E-5] [--keep FOLDER]

--record writes one line per run: molecule, method, kind, exit status, the final heat as printed
(5 decimals, kcal/mol) and a digest of the whole listing with its clock readings and date masked.
--compare runs the same set again and prints every heat that moved by more than the tolerance, and
how many listings differ in any other way (their files are kept with --keep for a diff). The exit
status is 1 when a heat moved or a run's status changed. Runs go side by side, at most --jobs at a
time (the machine is shared: keep it small).
"""
import argparse
import concurrent.futures
import csv
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

from optimisation_set import molecule_names, run_deck

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MOLECULES = os.path.join(HERE, "molecules")
METHODS = ("MNDO", "AM1", "PM3", "MINDO")
KINDS = ("1scf", "opt")
FIELDS = ("name", "method", "kind", "status", "heat", "digest")

# Clock readings and the date of the run: the only parts of a listing that may change between
# two runs of the same program.
CLOCK = [re.compile(r"(TIME[A-Z .]*?[:=]\s*)-?[0-9.]+"), re.compile(r"(INTEGRAL =\s*)[0-9.]+"),
         re.compile(r"(\s)[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}")]


def deck_text(name, method, kind):
    with open(os.path.join(MOLECULES, "%s.int.dat" % name)) as f:
        lines = f.read().split("\n")
    words = [method] + (["1SCF"] if kind == "1scf" else []) + lines[0].split()
    lines[0] = " " + " ".join(words)
    return "\n".join(lines)


def normalised(listing):
    out = []
    for line in listing.split("\n"):
        for pattern in CLOCK:
            line = pattern.sub(lambda m: m.group(1) + "#", line)
        out.append(line)
    return "\n".join(out)


def run_one(program, work, name, method, kind):
    folder = os.path.join(work, "%s.%s.%s" % (name, method, kind))
    shutil.rmtree(folder, ignore_errors=True)
    status, listing = run_deck(program, folder, deck_text(name, method, kind))
    heats = re.findall(r"FINAL HEAT OF FORMATION =\s*(-?[0-9.]+)", listing)
    return {"name": name, "method": method, "kind": kind, "status": str(status),
            "heat": heats[-1] if heats else "",
            "digest": hashlib.sha1(normalised(listing).encode()).hexdigest()[:16]}


def run_all(program, work, names, jobs):
    tasks = [(n, m, k) for n in names for m in METHODS for k in KINDS]
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        futures = [pool.submit(run_one, program, work, *t) for t in tasks]
        for i, f in enumerate(concurrent.futures.as_completed(futures), 1):
            results.append(f.result())
            if i % 50 == 0:
                print("%d of %d runs" % (i, len(tasks)), file=sys.stderr)
    key = lambda r: (names.index(r["name"]), METHODS.index(r["method"]), KINDS.index(r["kind"]))
    return sorted(results, key=key)


def compare(before, after, tolerance):
    old = {(r["name"], r["method"], r["kind"]): r for r in before}
    moved, status, listings, missing = [], [], [], 0
    for r in after:
        k = (r["name"], r["method"], r["kind"])
        b = old.get(k)
        if b is None:
            missing += 1
            continue
        if b["status"] != r["status"]:
            status.append((k, b["status"], r["status"]))
        if b["heat"] and r["heat"]:
            d = float(r["heat"]) - float(b["heat"])
            if abs(d) > tolerance:
                moved.append((k, b["heat"], r["heat"], d))
        elif b["heat"] != r["heat"]:
            moved.append((k, b["heat"] or "-", r["heat"] or "-", float("nan")))
        if b["digest"] != r["digest"]:
            listings.append(k)
    heats = [r for r in after if r["heat"]]
    print("runs compared: %d (%d with a final heat), not in the record: %d" % (len(after), len(heats), missing))
    print("largest change of a final heat: %.5f kcal/mol" % max(
        [abs(float(r["heat"]) - float(old[(r["name"], r["method"], r["kind"])]["heat"]))
         for r in heats if old.get((r["name"], r["method"], r["kind"]), {}).get("heat")] + [0.0]))
    print("heats that moved by more than %.0E kcal/mol: %d" % (tolerance, len(moved)))
    for k, b, a, d in moved:
        print("  %-18s %-5s %-4s %12s -> %12s  (%+.5f)" % (k + (b, a, d)))
    print("runs whose exit status changed: %d" % len(status))
    for k, b, a in status:
        print("  %-18s %-5s %-4s %s -> %s" % (k + (b, a)))
    print("listings that differ apart from clock readings: %d" % len(listings))
    for k in listings:
        print("  %-18s %-5s %-4s" % k)
    return not moved and not status


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", default=os.path.join(ROOT, "build-release", "quorb"))
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--only", default="")
    p.add_argument("--tolerance", type=float, default=1.0E-5, help="kcal/mol")
    p.add_argument("--keep", default="", help="folder for the runs' files (default: a temporary one, removed)")
    g = p.add_mutually_exclusive_group(required=True)
    g.add_argument("--record", metavar="FILE")
    g.add_argument("--compare", metavar="FILE")
    a = p.parse_args()
    program = os.path.abspath(a.program)
    if not os.access(program, os.X_OK):
        sys.exit("no program at %s: build it with scripts/run-example.sh" % program)
    work = os.path.abspath(a.keep) if a.keep else tempfile.mkdtemp(prefix="heat_check.")
    os.makedirs(work, exist_ok=True)
    results = run_all(program, work, molecule_names(a.only), a.jobs)
    if not a.keep:
        shutil.rmtree(work, ignore_errors=True)
    if a.record:
        with open(a.record, "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=FIELDS)
            w.writeheader()
            w.writerows(results)
        print("%d runs, %d with a final heat, written to %s" % (len(results), sum(1 for r in results if r["heat"]),
                                                               a.record))
        return
    with open(a.compare, newline="") as f:
        before = list(csv.DictReader(f))
    sys.exit(0 if compare(before, results, a.tolerance) else 1)


if __name__ == "__main__":
    main()
