#!/usr/bin/env python3
"""Default geometry optimisation over the molecule set of bench/molecules/ (made by
build_molecules.py): every molecule in MNDO, AM1 and PM3, from its Cartesian and from its
internal-coordinate deck, with and without "NODIIS", each run a whole process of the program.

Per method and kind of run it prints how many runs finished, were abandoned, and ended by each
closing message of the final results, the median final gradient norm and the median SCF count,
the largest rise of the heat from one cycle line to the next and how many runs had a rise above
1E-4 kcal/mol; then every run abandoned where the same run with "NODIIS" finished.

    bench/optimisation_set.py [--program build-release/quorb] [--jobs 3] [--only NAME,...]
                              [--methods MNDO,AM1,PM3] [--keep FOLDER] [--csv FILE]

The program is the Release build (scripts/run-example.sh makes it). Runs go side by side, at most
--jobs at a time (the machine is shared: keep it small).
"""
import argparse
import concurrent.futures
import csv
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MOLECULES = os.path.join(HERE, "molecules")
FORMS = ("xyz", "int")
ABANDON = "CALCULATION ABANDONED AT THIS POINT!"
RISE_LIMIT = 1.0E-4  # kcal/mol: the largest rise of the cycle heats that counts as none


def molecule_names(only):
    names = []
    with open(os.path.join(MOLECULES, "index.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                names.append(line.split()[0])
    if only:
        wanted = set(only.split(","))
        names = [n for n in names if n in wanted]
    return names


def deck_text(name, form, method, nodiis):
    with open(os.path.join(MOLECULES, "%s.%s.dat" % (name, form))) as f:
        lines = f.read().split("\n")
    words = [method] + lines[0].split() + (["NODIIS"] if nodiis else [])
    lines[0] = " " + " ".join(words)
    return "\n".join(lines)


def number_after(text, label):
    at = text.rfind(label)
    if at < 0:
        return None
    m = re.match(r"\s*(-?[0-9.]+(?:[EeDd][-+]?[0-9]+)?)", text[at + len(label):])
    return float(m.group(1).replace("D", "E")) if m else None


def closing_message(listing):
    """The line that says why the run ended."""
    for line in listing.split("\n"):
        s = line.strip()
        if s in ("HERBERTS TEST WAS SATISFIED IN BFGS", "PETERS TEST WAS SATISFIED IN BFGS OPTIMIZATION",
                 "GRADIENT TEST NOT PASSED, BUT FURTHER WORK NOT JUSTIFIED",
                 "GRADIENTS WERE INITIALLY ACCEPTABLY SMALL",
                 "THE LINE MINIMIZATION FAILED TWICE IN A ROW.   TAKE CARE!",
                 "A FAILURE HAS OCCURRED, TREAT RESULTS WITH CAUTION!!"):
            return s
    if ABANDON in listing:
        return "CALCULATION ABANDONED AT THIS POINT!"
    if "INTERNAL COORDINATE DERIVATIVES DO NOT REFLECT" in listing:
        return "INTERNAL COORDINATE DERIVATIVES DO NOT REFLECT (linear angle)"
    if "UNABLE TO ACHIEVE SELF-CONSISTENCE" in listing:
        return "UNABLE TO ACHIEVE SELF-CONSISTENCE"
    return "(no closing message)"


def run_deck(program, folder, deck):
    """Runs the deck as run.dat in folder through the run helper; returns the exit status and the
    listing (empty when there is none)."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "run.dat"), "w") as f:
        f.write(deck)
    env = dict(os.environ, QUORB=program)
    proc = subprocess.run([os.path.join(ROOT, "scripts", "quorb-run"), os.path.join(folder, "run.dat")],
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3600)
    try:
        with open(os.path.join(folder, "run.out"), errors="replace") as f:
            return proc.returncode, f.read()
    except OSError:
        return proc.returncode, ""


def run_one(program, work, name, form, method, nodiis):
    tag = "%s.%s.%s%s" % (name, form, method, ".nodiis" if nodiis else "")
    status, listing = run_deck(program, os.path.join(work, tag), deck_text(name, form, method, nodiis))
    heats = [float(m.group(1)) for m in re.finditer(r" CYCLE:.* HEAT:\s*(\S+)", listing)]
    rises = [b - a for a, b in zip(heats, heats[1:])]
    finished = status == 0 and "FINAL HEAT OF FORMATION" in listing
    return {
        "name": name, "form": form, "method": method, "nodiis": nodiis,
        "status": status, "finished": finished, "abandoned": ABANDON in listing,
        "message": closing_message(listing),
        "heat": number_after(listing, "FINAL HEAT OF FORMATION ="),
        "gnorm": number_after(listing, "GRADIENT NORM           ="),
        "scf": number_after(listing, "SCF CALCULATIONS  ="),
        "cycles": len(heats), "rise": max(rises + [0.0]),
    }


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def report(results, methods):
    messages = sorted({r["message"] for r in results})
    short = {m: "m%d" % (i + 1) for i, m in enumerate(messages)}
    print("\nClosing messages:")
    for m in messages:
        print("  %-4s %s" % (short[m], m))
    head = "%-5s %-4s %-7s %5s %6s %6s " % ("meth", "form", "diis", "runs", "fin", "aband")
    head += " ".join("%4s" % short[m] for m in messages)
    head += " %9s %8s %10s %6s" % ("med.grad", "med.SCF", "max.rise", ">1E-4")
    print("\n" + head)
    for method in methods:
        for form in FORMS + ("all",):
            for nodiis in (False, True):
                rs = [r for r in results if r["method"] == method and r["nodiis"] == nodiis and
                      (form == "all" or r["form"] == form)]
                if not rs:
                    continue
                line = "%-5s %-4s %-7s %5d %6d %6d " % (method, form, "NODIIS" if nodiis else "GDIIS", len(rs),
                                                       sum(r["finished"] for r in rs),
                                                       sum(r["abandoned"] for r in rs))
                line += " ".join("%4d" % sum(r["message"] == m for r in rs) for m in messages)
                line += " %9.3f %8.1f %10.4f %6d" % (
                    median(r["gnorm"] for r in rs if r["finished"]),
                    median(r["scf"] for r in rs if r["finished"]),
                    max(r["rise"] for r in rs), sum(r["rise"] > RISE_LIMIT for r in rs))
                print(line)
    key = lambda r: (r["name"], r["form"], r["method"])
    plain = {key(r): r for r in results if r["nodiis"]}
    print("\nSCF counts over the runs that finished both with and without NODIIS:")
    print("%-5s %5s %12s %12s %12s %7s %7s" % ("meth", "pairs", "med.GDIIS", "med.NODIIS", "med.diff", "fewer", "more"))
    for method in methods:
        pairs = [(r["scf"], plain[key(r)]["scf"]) for r in results
                 if r["method"] == method and not r["nodiis"] and r["finished"] and key(r) in plain and
                 plain[key(r)]["finished"]]
        if pairs:
            print("%-5s %5d %12.1f %12.1f %12.1f %7d %7d" % (
                method, len(pairs), median(a for a, _ in pairs), median(b for _, b in pairs),
                median(a - b for a, b in pairs), sum(a < b for a, b in pairs), sum(a > b for a, b in pairs)))
    print("\nAbandoned or failed with GDIIS where the same run with NODIIS finished:")
    none = True
    for r in results:
        other = plain.get(key(r))
        if not r["nodiis"] and not r["finished"] and other and other["finished"]:
            print("  %s %s %s: %s" % (r["name"], r["form"], r["method"], r["message"]))
            none = False
    if none:
        print("  none")
    print("\nRuns whose cycle heat rose by more than %.0E kcal/mol:" % RISE_LIMIT)
    risers = [r for r in results if r["rise"] > RISE_LIMIT]
    for r in risers:
        print("  %s %s %s%s: +%.4f" % (r["name"], r["form"], r["method"], " NODIIS" if r["nodiis"] else "",
                                       r["rise"]))
    if not risers:
        print("  none")
    print("\nAbandoned runs:")
    gone = [r for r in results if r["abandoned"]]
    for r in gone:
        print("  %s %s %s%s" % (r["name"], r["form"], r["method"], " NODIIS" if r["nodiis"] else ""))
    if not gone:
        print("  none")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", default=os.path.join(ROOT, "build-release", "quorb"))
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--only", default="")
    p.add_argument("--methods", default="MNDO,AM1,PM3")
    p.add_argument("--keep", default="", help="folder for the runs' files (default: a temporary one, removed)")
    p.add_argument("--csv", default="", help="write one line per run to this file")
    a = p.parse_args()
    program = os.path.abspath(a.program)
    if not os.access(program, os.X_OK):
        sys.exit("no program at %s: build it with scripts/run-example.sh" % program)
    methods = a.methods.split(",")
    work = os.path.abspath(a.keep) if a.keep else tempfile.mkdtemp(prefix="optimisation_set.")
    os.makedirs(work, exist_ok=True)
    tasks = [(name, form, method, nodiis) for name in molecule_names(a.only) for method in methods
             for form in FORMS for nodiis in (False, True)]
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        futures = [pool.submit(run_one, program, work, *t) for t in tasks]
        for i, f in enumerate(concurrent.futures.as_completed(futures), 1):
            results.append(f.result())
            if i % 50 == 0:
                print("%d of %d runs done" % (i, len(tasks)), file=sys.stderr, flush=True)
    results.sort(key=lambda r: (r["name"], r["form"], r["method"], r["nodiis"]))
    if a.csv:
        with open(a.csv, "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=list(results[0].keys()))
            w.writeheader()
            w.writerows(results)
    print("Program: %s; %d molecules, %d runs" % (program, len(molecule_names(a.only)), len(results)))
    report(results, methods)
    if not a.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
