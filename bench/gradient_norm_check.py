#!/usr/bin/env python3
"""Validation of the gradient-norm optimisers ("NLLSQ", "SIGMA") over small molecules.

For each molecule and method: the minimum by the default optimiser with "PRECISE", then each
gradient-norm optimiser from the same (distorted) start followed by a "1SCF GRAD OLDGEO" job.
Reports the largest gradient component of the single SCF (it must be below 0.4), the heat
against the default optimiser's minimum (within 0.01 kcal/mol), the CPU time and the number of
SCF calculations. Run by hand on a Release build:

    bench/gradient_norm_check.py build-release/quorb
"""
import os
import re
import subprocess
import sys
import tempfile

MOLECULES = {
    "water": """ O
 H  1.10 1
 H  1.05 1   95.0 1    0.0 0  1 2 0
""",
    "ammonia": """ N
 H  1.10 1
 H  1.05 1  100.0 1    0.0 0  1 2 0
 H  1.00 1  110.0 1  115.0 1  1 2 3
""",
    "methane": """ C
 H  1.15 1
 H  1.05 1  105.0 1    0.0 0  1 2 0
 H  1.10 1  112.0 1  125.0 1  1 2 3
 H  1.08 1  108.0 1 -118.0 1  1 2 3
""",
    "formaldehyde": """ C
 O  1.30 1
 H  1.05 1  125.0 1    0.0 0  1 2 0
 H  1.15 1  115.0 1  180.0 1  1 2 3
""",
    "hydrogen cyanide": """ C
 N  1.20 1
 H  1.00 1  170.0 1    0.0 0  1 2 0
""",
    "methanol": """ C
 O  1.45 1
 H  0.90 1  105.0 1    0.0 0  2 1 0
 H  1.12 1  108.0 1   60.0 1  1 2 3
 H  1.12 1  112.0 1  175.0 1  1 2 3
 H  1.08 1  110.0 1  -65.0 1  1 2 3
""",
    "ethylene": """ C
 C  1.38 1
 H  1.12 1  119.0 1    0.0 0  1 2 0
 H  1.08 1  123.0 1  178.0 1  1 2 3
 H  1.10 1  121.0 1    3.0 1  2 1 3
 H  1.09 1  120.0 1  179.0 1  2 1 3
""",
}
METHODS = ["MNDO", "AM1", "PM3"]


def run(binary, deck):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "deck.dat"), "w") as f:
            f.write(deck)
        env = dict(os.environ)
        for name in ["FOR006", "FOR009", "FOR010", "FOR011", "FOR012", "FOR013", "FOR020", "SHUTDOWN", "SETUP"]:
            env.pop(name, None)
        env["FOR005"] = "deck.dat"
        status = subprocess.run([binary], cwd=folder, env=env).returncode
        with open(os.path.join(folder, "FOR006")) as f:
            return status, f.read()


def jobs(listing):
    return listing.split(" == QUORB DONE ==")[:-1]


def number(text, label):
    m = re.search(re.escape(label) + r"\s*(-?[0-9.]+)", text)
    return float(m.group(1)) if m else float("nan")


def derivatives(text):
    return [float(line[: line.index(" KCAL/")].split()[-1]) for line in text.splitlines() if " KCAL/" in line]


def job(keywords, geometry):
    return " %s\n title\n\n%s\n" % (keywords, geometry)


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-release/quorb")
    failures = 0
    print("%-17s %-5s %-6s %12s %12s %9s %8s %7s %5s" %
          ("molecule", "meth", "opt", "heat", "reference", "diff", "max|g|", "cpu", "scf"))
    for name, geometry in MOLECULES.items():
        for method in METHODS:
            status, listing = run(binary, job(method + " PRECISE", geometry))
            reference = number(listing, "FINAL HEAT OF FORMATION =") if status == 0 else float("nan")
            for optimiser in ["NLLSQ", "SIGMA"]:
                deck = job(method + " " + optimiser, geometry) + " %s 1SCF GRAD OLDGEO\n gradient\n\n" % method
                status, listing = run(binary, deck)
                parts = jobs(listing)
                if status != 0 or len(parts) != 2:
                    print("%-17s %-5s %-6s the run failed (status %d)" % (name, method, optimiser, status))
                    failures += 1
                    continue
                heat = number(parts[0], "FINAL HEAT OF FORMATION =")
                largest = max(abs(g) for g in derivatives(parts[1]))
                cpu = number(parts[0], "COMPUTATION TIME =")
                scf = number(parts[0], "SCF CALCULATIONS  =")
                ok = largest < 0.4 and abs(heat - reference) < 0.01
                failures += not ok
                print("%-17s %-5s %-6s %12.5f %12.5f %9.5f %8.4f %7.3f %5d %s" %
                      (name, method, optimiser, heat, reference, heat - reference, largest, cpu, scf,
                       "" if ok else "  <-- OFF"))
    print("%d case(s) off" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
