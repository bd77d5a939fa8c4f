#!/usr/bin/env python3
"""Whole-process speed of single points, optimisations and a force job, with the ratios to xtb.

Each case is a deck run by the built program as a whole process in a fresh folder, several times;
the table gives the median wall-clock and CPU times (user + system) of the runs and the final heat
of formation. When xtb is installed (Debian's package "xtb"), the same molecule, in the same
Cartesian geometry, is run with "xtb --gfn 2" (with "--opt" for an optimisation, "--hess" for the
force job) alternately with ours, one thread, and the ratio xtb / ours of each pair of runs is
taken; the table gives the median of those ratios.

    bench/speed.py [--program build-release/quorb] [--baseline OTHER] [--runs 7] [--only CASE,...]
                   [--no-xtb] [--instructions] [--keep FOLDER]

Cases (all AM1):
    water-1scf, water-opt       water
    benzene-1scf, benzene-opt   benzene
    c18-1scf, c18-opt           n-octadecane C18H38, all-trans standard start (56 atoms)
    ether60-1scf                the chain ether CH3CH2(OCH2CH2)7CH3, C17H36O7 (60 atoms, 132 orbitals)
    c18-force                   force constants of C18H38 at its optimised geometry (made once,
                                untimed, by an optimisation of the program)

--baseline runs a second build (an earlier commit, say) alternately with the program and prints its
median and the median speed-up of the pairs of runs, so that both see the same load. --instructions
also runs each case of ours once under "valgrind --tool=callgrind" and prints the instruction count,
a measure that does not depend on the load of the machine. Run it on the
Release build (scripts/run-example.sh makes build-release/) with the machine as quiet as it gets;
the load averages before and after are printed.
"""
import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

METHOD = "AM1"
TETRAHEDRAL = 109.47
BOND = {("C", "C"): 1.54, ("C", "O"): 1.43, ("C", "H"): 1.10}


# ---------------------------------------------------------------- molecules as Z-matrices

class ZAtom:
    """One line of a Z-matrix: symbol, bond length, angle, dihedral (Angstrom, degrees) and the
    bond, angle and dihedral partners (1-based, 0 for none)."""

    def __init__(self, symbol, r=0.0, a=0.0, d=0.0, refs=(0, 0, 0)):
        self.symbol, self.r, self.a, self.d, self.refs = symbol, r, a, d, refs


def water():
    return [ZAtom("O"), ZAtom("H", 0.96, refs=(1, 0, 0)), ZAtom("H", 0.96, 105.0, refs=(1, 2, 0))]


def benzene():
    atoms = [ZAtom("C"), ZAtom("C", 1.39, refs=(1, 0, 0)), ZAtom("C", 1.39, 120.0, refs=(2, 1, 0))]
    for i in range(4, 7):
        atoms.append(ZAtom("C", 1.39, 120.0, 0.0, (i - 1, i - 2, i - 3)))
    for i in range(1, 7):
        atoms.append(ZAtom("H", 1.09, 120.0, 180.0, (i, i % 6 + 1, (i + 1) % 6 + 1)))
    return atoms


def chain(heavy):
    """A zig-zag chain of carbons and oxygens, all-trans, tetrahedral angles, hydrogens on the
    carbons; the heavy atoms first, then the hydrogens."""
    n = len(heavy)
    atoms = []
    for i, el in enumerate(heavy, 1):
        r = BOND[tuple(sorted((el, heavy[i - 2])))] if i > 1 else 0.0
        if i == 1:
            atoms.append(ZAtom(el))
        elif i == 2:
            atoms.append(ZAtom(el, r, refs=(1, 0, 0)))
        elif i == 3:
            atoms.append(ZAtom(el, r, TETRAHEDRAL, refs=(2, 1, 0)))
        else:
            atoms.append(ZAtom(el, r, TETRAHEDRAL, 180.0, (i - 1, i - 2, i - 3)))
    ch = BOND[("C", "H")]
    for i, el in enumerate(heavy, 1):
        if el != "C":
            continue
        if i == 1 or i == n:
            refs = (1, 2, 3) if i == 1 else (n, n - 1, n - 2)
            for t in (180.0, 60.0, -60.0):
                atoms.append(ZAtom("H", ch, TETRAHEDRAL, t, refs))
        else:
            for t in (120.0, -120.0):
                atoms.append(ZAtom("H", ch, TETRAHEDRAL, t, (i, i - 1, i + 1)))
    return atoms


def deck_geometry(atoms):
    """The geometry lines of a deck, every coordinate that exists flagged for optimisation."""
    lines = []
    for k, at in enumerate(atoms, 1):
        f = lambda v, used: "%13.7f %d" % (v, 1 if used else 0)
        line = " %-2s %s %s %s" % (at.symbol, f(at.r, k > 1), f(at.a, k > 2), f(at.d, k > 3))
        if k > 1:
            line += "  %d %d %d" % at.refs
        lines.append(line)
    return "\n".join(lines) + "\n\n"


def cartesian(atoms):
    """Cartesian coordinates of a Z-matrix (atom 1 at the origin, atom 2 on x, atom 3 in xy)."""
    def sub(p, q): return [p[0] - q[0], p[1] - q[1], p[2] - q[2]]
    def cross(p, q): return [p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]]
    def unit(p):
        s = math.sqrt(sum(c * c for c in p))
        return [c / s for c in p]
    xyz = []
    for k, at in enumerate(atoms, 1):
        if k == 1:
            xyz.append([0.0, 0.0, 0.0])
            continue
        a = xyz[at.refs[0] - 1]
        if k == 2:
            xyz.append([a[0] + at.r, a[1], a[2]])
            continue
        b = xyz[at.refs[1] - 1]
        if k == 3 or at.refs[2] == 0:
            c = [b[0], b[1] + 1.0, b[2]]  # a point off the a-b axis, so that the atom lies in xy
            dihedral = 0.0
        else:
            c = xyz[at.refs[2] - 1]
            dihedral = math.radians(at.d)
        theta = math.radians(at.a)
        bc = unit(sub(a, b))
        nrm = unit(cross(sub(b, c), bc))
        m = cross(nrm, bc)
        local = [-at.r * math.cos(theta), at.r * math.sin(theta) * math.cos(dihedral),
                 at.r * math.sin(theta) * math.sin(dihedral)]
        xyz.append([a[i] + local[0] * bc[i] + local[1] * m[i] + local[2] * nrm[i] for i in range(3)])
    return xyz


def xyz_file(atoms, title):
    lines = ["%d" % len(atoms), title]
    for at, p in zip(atoms, cartesian(atoms)):
        lines.append("%-2s %14.8f %14.8f %14.8f" % (at.symbol, p[0], p[1], p[2]))
    return "\n".join(lines) + "\n"


def archived_atoms(archive):
    """The Z-matrix of the archive's final geometry: the deck form after its keyword line, its two
    text lines and the charges in a last column."""
    lines = archive.split("\n")
    at = next(i for i, l in enumerate(lines) if "FINAL GEOMETRY OBTAINED" in l)
    atoms = []
    for line in lines[at + 4:]:
        w = line.split()
        if not w:
            break
        num = [float(x) for x in (w[1], w[3], w[5])]
        refs = tuple(int(x) for x in w[7:10]) if len(w) >= 10 else (0, 0, 0)
        atoms.append(ZAtom(w[0], num[0], num[1], num[2], refs))
    return atoms


# ---------------------------------------------------------------- runs

def run_process(argv, folder, env=None):
    """Runs a whole process in folder; returns (status, wall seconds, CPU seconds)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, wall, usage.ru_utime + usage.ru_stime


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def final_heat(listing):
    """The final heat of formation; of a force job, the heat of its reference geometry."""
    m = re.findall(r"HEAT OF FORMATION =\s*(-?[0-9.]+)", listing)
    return float(m[-1]) if m else None


def ours(program, folder, deck):
    fresh(folder)
    with open(os.path.join(folder, "FOR005"), "w") as f:
        f.write(deck)
    status, wall, cpu = run_process([program], folder)
    listing = read(os.path.join(folder, "FOR006"))
    return status == 0 and "== QUORB DONE ==" in listing, wall, cpu, listing


def xtb(folder, xyz, flags):
    fresh(folder)
    with open(os.path.join(folder, "mol.xyz"), "w") as f:
        f.write(xyz)
    env = dict(os.environ, OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1", MKL_NUM_THREADS="1",
               OMP_STACKSIZE="1G")
    argv = ["xtb", "mol.xyz", "--gfn", "2"] + flags
    start = time.perf_counter()
    with open(os.path.join(folder, "xtb.out"), "w") as out:
        proc = subprocess.Popen(argv, cwd=folder, env=env, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    text = read(os.path.join(folder, "xtb.out"))
    ok = os.waitstatus_to_exitcode(status) == 0 and "normal termination" in text
    return ok, wall, usage.ru_utime + usage.ru_stime


def instructions(program, folder, deck):
    fresh(folder)
    with open(os.path.join(folder, "FOR005"), "w") as f:
        f.write(deck)
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program],
                          cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    m = re.search(r"Collected\s*:\s*(\d+)", proc.stderr)
    return int(m.group(1)) if m else None


# ---------------------------------------------------------------- cases

def cases():
    c18 = chain("C" * 18)
    ether = chain("CC" + "OCC" * 7 + "C")
    return [
        # name, molecule, keywords, xtb flags
        ("water-1scf", water(), "1SCF", []),
        ("water-opt", water(), "", ["--opt"]),
        ("benzene-1scf", benzene(), "1SCF", []),
        ("benzene-opt", benzene(), "", ["--opt"]),
        ("c18-1scf", c18, "1SCF", []),
        ("c18-opt", c18, "", ["--opt"]),
        ("ether60-1scf", ether, "1SCF", []),
        ("c18-force", None, "FORCE", ["--hess"]),
    ]


def force_start(program, folder):
    """The optimised geometry of C18H38 for the force job."""
    deck = " %s PRECISE GNORM=0.05\n n-octadecane, optimised start\n\n%s" % (METHOD, deck_geometry(chain("C" * 18)))
    ok, _, _, _ = ours(program, folder, deck)
    if not ok:
        sys.exit("the optimisation of the force job's start failed")
    return archived_atoms(read(os.path.join(folder, "FOR012")))


def ratios(theirs, ours_):
    """Median over the pairs of runs of their time / our time."""
    pairs = [(t, o) for t, o in zip(theirs, ours_) if t is not None]
    return statistics.median(t / max(o, 1e-4) for t, o in pairs) if pairs else None


def median_ms(values):
    values = [v for v in values if v is not None]
    return 1e3 * statistics.median(values) if values else None


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", default=os.path.join(ROOT, "build-release", "quorb"))
    p.add_argument("--baseline", default="", help="a second build of the program, run alternately with the first")
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--only", default="", help="comma-separated case names")
    p.add_argument("--no-xtb", action="store_true", help="leave xtb out even when it is installed")
    p.add_argument("--instructions", action="store_true", help="also count instructions with callgrind")
    p.add_argument("--keep", default="", help="folder for the runs (default: a temporary one, removed)")
    a = p.parse_args()
    program = os.path.abspath(a.program)
    baseline = os.path.abspath(a.baseline) if a.baseline else ""
    for prog in filter(None, (program, baseline)):
        if not os.access(prog, os.X_OK):
            sys.exit("no program at %s: build it with scripts/run-example.sh" % prog)
    use_xtb = not a.no_xtb and shutil.which("xtb") is not None
    if a.instructions and shutil.which("valgrind") is None:
        sys.exit("--instructions needs valgrind")
    work = os.path.abspath(a.keep) if a.keep else tempfile.mkdtemp(prefix="quorb-speed.")
    os.makedirs(work, exist_ok=True)
    wanted = set(a.only.split(",")) if a.only else None
    todo = [c for c in cases() if wanted is None or c[0] in wanted]
    if wanted and len(todo) != len(wanted):
        sys.exit("unknown case in --only: %s" % ", ".join(sorted(wanted - {c[0] for c in cases()})))

    print("program %s" % program)
    if baseline:
        print("baseline %s, alternating with the program" % baseline)
    print("load averages at start: %.2f %.2f %.2f (%d cores)" % (os.getloadavg() + (os.cpu_count(),)))
    print("xtb: %s" % ("GFN2, one thread, alternating with ours" if use_xtb else "not used"))
    head = "%-13s %5s %9s %9s %12s" % ("case", "runs", "wall ms", "cpu ms", "heat")
    if baseline:
        head += " %9s %8s" % ("base ms", "speed-up")
    if use_xtb:
        head += " %10s %10s %8s %8s" % ("xtb wall", "xtb cpu", "ratio w", "ratio c")
    if a.instructions:
        head += " %10s" % "Minstr"
        if baseline:
            head += " %10s" % "base Mi"
    print("\n" + head)
    failed = False
    for name, atoms, keywords, flags in todo:
        folder = os.path.join(work, name)
        if atoms is None:
            atoms = force_start(program, folder)
        deck = " %s %s\n %s\n\n%s" % (METHOD, keywords, name, deck_geometry(atoms))
        xyz = xyz_file(atoms, name)
        walls, cpus, bwalls, xwalls, xcpus, heat, baseHeat = [], [], [], [], [], None, None
        for _ in range(a.runs):
            ok, wall, cpu, listing = ours(program, folder, deck)
            if not ok:
                print("%-13s the program failed; its files are in %s" % (name, folder))
                failed = True
                break
            walls.append(wall)
            cpus.append(cpu)
            heat = final_heat(listing)
            if baseline:
                bok, bwall, _, blisting = ours(baseline, os.path.join(work, name + ".base"), deck)
                bwalls.append(bwall if bok else None)
                baseHeat = final_heat(blisting) if bok else None
            if use_xtb:
                xok, xwall, xcpu = xtb(os.path.join(work, name + ".xtb"), xyz, flags)
                xwalls.append(xwall if xok else None)
                xcpus.append(xcpu if xok else None)
        if len(walls) < a.runs:
            continue
        line = "%-13s %5d %9.2f %9.2f %12s" % (name, len(walls), median_ms(walls), median_ms(cpus),
                                                "%.5f" % heat if heat is not None else "-")
        if baseline:
            speedup = ratios(bwalls, walls)
            line += " %9s %8s" % ("%.2f" % median_ms(bwalls) if speedup else "failed",
                                  "%.2f" % speedup if speedup else "-")
            if baseHeat != heat:
                line += " (baseline heat %s)" % baseHeat
        if use_xtb:
            rw, rc = ratios(xwalls, walls), ratios(xcpus, cpus)
            if rw is not None:
                line += " %10.2f %10.2f %8.2f %8.2f" % (median_ms(xwalls), median_ms(xcpus), rw, rc)
            else:
                line += " %10s" % "xtb failed"
        if a.instructions:
            for prog in filter(None, (program, baseline)):
                count = instructions(prog, folder, deck)
                line += " %10.1f" % (count / 1e6) if count else " %10s" % "-"
        print(line, flush=True)
    print("\nload averages at end: %.2f %.2f %.2f" % os.getloadavg())
    if not a.keep:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
