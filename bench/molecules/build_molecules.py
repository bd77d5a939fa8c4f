#!/usr/bin/env python3
"""Builds the optimisation test set of bench/molecules/: one Cartesian deck (NAME.xyz.dat) and
one internal-coordinate deck (NAME.int.dat) per molecule of the table below.

Each molecule is given as a SMILES string (atoms, branches, ring closures, bond orders, aromatic
atoms, charges, explicit hydrogens and the @/@@ marks of stereo centres). Its 3D geometry comes
from a small embedding: standard bond lengths, the ideal angles of each atom's hybridisation (as
1-3 distances), planarity of sp2 centres and of the bonds between them, the signs of the stereo
centres and a soft repulsion between atoms three or more bonds apart; several random starts are
relaxed and the best kept. The geometries are starting points for the semi-empirical
optimisation, typically within 0.05 Angstrom and a few degrees of a minimum.

The Cartesian deck lists the heavy atoms in SMILES order and then the hydrogens, as structure
files usually do. The internal deck has the same atoms in the same order, with each atom's bond
partner one of its bonded atoms, and angle and dihedral partners along the bonds.

Pure Python, no packages; the result depends only on the fixed seed. Run it from anywhere:
    python3 bench/molecules/build_molecules.py
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))

# name, class, extra keywords, SMILES
MOLECULES = [
    # steroids
    ("testosterone", "steroid", "", "C[C@]12CC[C@H]3[C@H]([C@@H]1CC[C@@H]2O)CCC4=CC(=O)CC[C@]34C"),
    ("estradiol", "steroid", "", "C[C@]12CC[C@H]3[C@H]([C@@H]1CC[C@@H]2O)CCc4cc(O)ccc34"),
    ("estrone", "steroid", "", "C[C@]12CC[C@H]3[C@H]([C@@H]1CCC2=O)CCc4cc(O)ccc34"),
    ("androstenedione", "steroid", "", "C[C@]12CC[C@H]3[C@H]([C@@H]1CCC2=O)CCC4=CC(=O)CC[C@]34C"),
    ("progesterone", "steroid", "", "CC(=O)[C@H]1CC[C@@H]2[C@@]1(CC[C@H]3[C@H]2CCC4=CC(=O)CC[C@]34C)C"),
    ("androstane", "steroid", "", "C[C@]12CCC[C@H]1[C@@H]3CC[C@H]4CCCC[C@]4(C)[C@H]3CC2"),
    # fused aromatics and heteroaromatics
    ("indole", "fused", "", "c1ccc2[nH]ccc2c1"),
    ("naphthalene", "fused", "", "c1ccc2ccccc2c1"),
    ("quinoline", "fused", "", "c1ccc2ncccc2c1"),
    ("azulene", "fused", "", "c1ccc2cccc2cc1"),
    ("carbazole", "fused", "", "c1ccc2c(c1)[nH]c3ccccc32"),
    ("fluorene", "fused", "", "c1ccc2c(c1)Cc3ccccc32"),
    ("anthracene", "fused", "", "c1ccc2cc3ccccc3cc2c1"),
    ("phenanthrene", "fused", "", "c1ccc2c(c1)ccc3ccccc32"),
    ("pyrene", "fused", "", "c1cc2ccc3cccc4ccc(c1)c2c34"),
    ("tetracene", "fused", "", "c1ccc2cc3cc4ccccc4cc3cc2c1"),
    ("chrysene", "fused", "", "c1ccc2c(c1)ccc3c2ccc4ccccc43"),
    # sugars
    ("deoxyribose", "sugar", "", "OC[C@H]1O[C@@H](O)C[C@@H]1O"),
    ("ribose", "sugar", "", "OC[C@H]1O[C@@H](O)[C@H](O)[C@@H]1O"),
    ("glucose", "sugar", "", "OC[C@H]1O[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O"),
    ("methylglucoside", "sugar", "", "CO[C@@H]1O[C@H](CO)[C@@H](O)[C@H](O)[C@H]1O"),
    ("sucrose", "sugar", "",
     "OC[C@H]1O[C@H](O[C@]2(CO)O[C@H](CO)[C@@H](O)[C@@H]2O)[C@H](O)[C@@H](O)[C@@H]1O"),
    # drugs with amide groups
    ("acetanilide", "amide", "MMOK", "CC(=O)Nc1ccccc1"),
    ("paracetamol", "amide", "MMOK", "CC(=O)Nc1ccc(O)cc1"),
    ("phenacetin", "amide", "MMOK", "CCOc1ccc(NC(C)=O)cc1"),
    ("caffeine", "amide", "MMOK", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
    ("carbamazepine", "amide", "MMOK", "NC(=O)N1c2ccccc2C=Cc3ccccc13"),
    ("diazepam", "amide", "MMOK", "CN1C(=O)CN=C(c2ccccc2)c3cc(Cl)ccc13"),
    ("melatonin", "amide", "MMOK", "COc1ccc2[nH]cc(CCNC(C)=O)c2c1"),
    ("lidocaine", "amide", "MMOK", "CCN(CC)CC(=O)Nc1c(C)cccc1C"),
    ("procainamide", "amide", "MMOK", "CCN(CC)CCNC(=O)c1ccc(N)cc1"),
    ("atenolol", "amide", "MMOK", "CC(C)NCC(O)COc1ccc(CC(N)=O)cc1"),
    # other drugs and natural products
    ("aspirin", "drug", "", "CC(=O)Oc1ccccc1C(=O)O"),
    ("nicotine", "drug", "", "CN1CCC[C@H]1c2cccnc2"),
    ("camphor", "drug", "", "CC1(C)[C@@H]2CC[C@@]1(C)C(=O)C2"),
    ("ibuprofen", "drug", "", "CC(C)Cc1ccc(cc1)C(C)C(=O)O"),
    ("morphine", "drug", "", "CN1CC[C@]23[C@@H]4Oc5c(O)ccc(C[C@@H]1[C@@H]2C=C[C@@H]4O)c35"),
    # flexible chains
    ("hexanoic_acid", "chain", "", "CCCCCC(=O)O"),
    ("diglyme", "chain", "", "COCCOCCOC"),
    ("octane", "chain", "", "CCCCCCCC"),
    ("octanol", "chain", "", "CCCCCCCCO"),
    ("ethyl_hexanoate", "chain", "", "CCCCCC(=O)OCC"),
    ("dodecane", "chain", "", "CCCCCCCCCCCC"),
    ("hexadecane", "chain", "", "CCCCCCCCCCCCCCCC"),
    # radicals (UHF) and ions
    ("heptyl_radical", "radical", "UHF", "[CH2]CCCCCC"),
    ("tempo", "radical", "UHF", "CC1(C)CCCC(C)(C)N1[O]"),
    ("choline", "ion", "CHARGE=1", "C[N+](C)(C)CCO"),
    ("hexanoate", "ion", "CHARGE=-1", "CCCCCC(=O)[O-]"),
]

VALENCE = {"C": 4, "N": 3, "O": 2, "S": 2, "F": 1, "Cl": 1, "Br": 1, "H": 1}


# ---------------------------------------------------------------- SMILES
class Atom:
    def __init__(self, el, aromatic=False, charge=0, hcount=None, chiral=None, bracket=False):
        self.el, self.aromatic, self.charge = el, aromatic, charge
        self.hcount, self.chiral, self.bracket = hcount, chiral, bracket
        self.order = []  # neighbours in SMILES order (for the stereo marks)
        self.radical = False


def parse_smiles(s):
    atoms, bonds = [], {}  # bonds: (i, j) i<j -> order (1, 2, 3, 1.5)
    stack, prev, pending_order, rings = [], None, None, {}
    i = 0

    def add_bond(a, b, order):
        key = (min(a, b), max(a, b))
        bonds[key] = order
        atoms[a].order.append(b)
        atoms[b].order.append(a)

    def default_order(a, b):
        return 1.5 if atoms[a].aromatic and atoms[b].aromatic else 1

    while i < len(s):
        ch = s[i]
        if ch == "(":
            stack.append(prev)
            i += 1
        elif ch == ")":
            prev = stack.pop()
            i += 1
        elif ch in "=#-":
            pending_order = {"=": 2, "#": 3, "-": 1}[ch]
            i += 1
        elif ch.isdigit() or ch == "%":
            if ch == "%":
                num = int(s[i + 1:i + 3])
                i += 3
            else:
                num = int(ch)
                i += 1
            if num in rings:
                other, order = rings.pop(num)
                order = pending_order or order or default_order(other, prev)
                # the partner's place in its neighbour list was reserved at the opening digit
                key = (min(other, prev), max(other, prev))
                bonds[key] = order
                slot = atoms[other].order.index(("ring", num))
                atoms[other].order[slot] = prev
                atoms[prev].order.append(other)
            else:
                rings[num] = (prev, pending_order)
                atoms[prev].order.append(("ring", num))
            pending_order = None
        else:
            if ch == "[":
                j = s.index("]", i)
                body = s[i + 1:j]
                i = j + 1
                k = 0
                el = body[0]
                if len(body) > 1 and body[1].islower() and body[:2] in ("Cl", "Br"):
                    el = body[:2]
                k = len(el)
                aromatic = el.islower()
                el = el.capitalize() if aromatic else el
                chiral = None
                if body[k:k + 2] == "@@":
                    chiral, k = "@@", k + 2
                elif body[k:k + 1] == "@":
                    chiral, k = "@", k + 1
                h = 0
                if body[k:k + 1] == "H":
                    k += 1
                    h = 1
                    if body[k:k + 1].isdigit():
                        h = int(body[k])
                        k += 1
                charge = 0
                if body[k:k + 1] == "+":
                    charge = 1
                elif body[k:k + 1] == "-":
                    charge = -1
                atom = Atom(el, aromatic, charge, h, chiral, True)
            else:
                if s[i:i + 2] in ("Cl", "Br"):
                    el, aromatic = s[i:i + 2], False
                    i += 2
                else:
                    el, aromatic = ch.upper(), ch.islower()
                    i += 1
                atom = Atom(el, aromatic)
            atoms.append(atom)
            n = len(atoms) - 1
            if prev is not None:
                add_bond(prev, n, pending_order or default_order(prev, n))
            if atom.bracket and atom.hcount:
                # a bracket hydrogen stands right after the preceding atom in the stereo order
                atom.order.append("H")
            pending_order = None
            prev = n
    assert not rings, "unclosed ring in " + s
    return atoms, bonds


def add_hydrogens(atoms, bonds):
    """Implicit hydrogens become atoms at the end of the list."""
    heavy = len(atoms)
    for a in range(heavy):
        atom = atoms[a]
        used = sum(o for (p, q), o in bonds.items() if a in (p, q))
        if atom.bracket:
            nh = atom.hcount or 0
            val = VALENCE[atom.el] + (1 if atom.charge > 0 and atom.el == "N" else 0)
            val -= 1 if atom.charge < 0 else 0
            if used + nh < val - 0.6:
                atom.radical = True
        else:
            nh = max(0, int(math.floor(VALENCE[atom.el] - used + 1e-9)))
            if atom.aromatic and atom.el != "C":
                nh = 0
        for _ in range(nh):
            atoms.append(Atom("H"))
            h = len(atoms) - 1
            bonds[(a, h)] = 1
            if "H" in atom.order:
                atom.order[atom.order.index("H")] = h
            else:
                atom.order.append(h)
            atoms[h].order.append(a)
    return atoms, bonds


# ---------------------------------------------------------------- geometry rules
def neighbours(bonds, n):
    nb = [[] for _ in range(n)]
    for (p, q) in bonds:
        nb[p].append(q)
        nb[q].append(p)
    return nb


def hybridisation(atoms, bonds, nb):
    sp2 = [False] * len(atoms)
    for a, atom in enumerate(atoms):
        orders = [bonds[(min(a, b), max(a, b))] for b in nb[a]]
        if atom.aromatic or 2 in orders or atom.radical:
            sp2[a] = True
    # a nitrogen bound to an sp2 atom (amide, aniline, pyrrole) is planar
    for a, atom in enumerate(atoms):
        if atom.el == "N" and atom.charge == 0 and not sp2[a] and any(sp2[b] for b in nb[a]):
            sp2[a] = True
    return sp2


STANDARD = {
    ("C", "C", 1): 1.53, ("C", "C", 2): 1.34, ("C", "C", 1.5): 1.40, ("C", "C", 3): 1.20,
    ("C", "H", 1): 1.09, ("H", "N", 1): 1.01, ("H", "O", 1): 0.96,
    ("C", "N", 1): 1.47, ("C", "N", 2): 1.28, ("C", "N", 1.5): 1.34,
    ("C", "O", 1): 1.43, ("C", "O", 2): 1.22, ("C", "O", 1.5): 1.36,
    ("C", "Cl", 1): 1.75, ("C", "F", 1): 1.35, ("C", "S", 1): 1.81,
    ("N", "O", 1): 1.30, ("N", "N", 1): 1.45,
}


def bond_length(atoms, sp2, a, b, order):
    ea, eb = sorted([atoms[a].el, atoms[b].el])
    r = STANDARD.get((ea, eb, order))
    if r is None:
        r = STANDARD[(ea, eb, 1)]
    if order == 1 and sp2[a] and sp2[b] and "H" not in (ea, eb):
        r -= 0.07  # a single bond between two sp2 atoms (conjugation)
    elif order == 1 and (sp2[a] or sp2[b]) and "H" not in (ea, eb):
        r -= 0.03
    return r


def ideal_angle(atoms, sp2, nb, a):
    if sp2[a]:
        return 120.0
    if atoms[a].el == "O" and len(nb[a]) == 2:
        return 109.0
    return 109.47


# ---------------------------------------------------------------- embedding
def build_terms(atoms, bonds):
    n = len(atoms)
    nb = neighbours(bonds, n)
    sp2 = hybridisation(atoms, bonds, nb)
    dist = []  # (i, j, d0, k)
    length = {}
    for (p, q), o in bonds.items():
        r = bond_length(atoms, sp2, p, q, o)
        length[(p, q)] = length[(q, p)] = r
        dist.append((p, q, r, 100.0))
    pairs13 = set()
    for b in range(n):
        th = math.radians(ideal_angle(atoms, sp2, nb, b))
        for x in range(len(nb[b])):
            for y in range(x + 1, len(nb[b])):
                a, c = nb[b][x], nb[b][y]
                ra, rc = length[(a, b)], length[(b, c)]
                d = math.sqrt(ra * ra + rc * rc - 2 * ra * rc * math.cos(th))
                dist.append((a, c, d, 30.0))
                pairs13.add((min(a, c), max(a, c)))
    volumes = []  # (i, j, k, l, target sign (0 = planar), k)
    for b in range(n):
        if sp2[b] and len(nb[b]) == 3:
            x, y, z = nb[b]
            volumes.append((b, x, y, z, 0, 5.0))
    for (p, q), o in bonds.items():
        if sp2[p] and sp2[q] and len(nb[p]) >= 2 and len(nb[q]) >= 2:
            a = [x for x in nb[p] if x != q][0]
            d = [x for x in nb[q] if x != p][0]
            volumes.append((a, p, q, d, 0, 2.0))
    for a, atom in enumerate(atoms):
        if atom.chiral and len(atom.order) == 4:
            o = atom.order
            sign = -1 if atom.chiral == "@" else 1
            volumes.append((o[0], o[1], o[2], o[3], sign, 5.0))
    bonded = set((min(p, q), max(p, q)) for (p, q) in bonds)
    pairs14 = set()
    for (p, q) in bonds:
        for a in nb[p]:
            for d in nb[q]:
                if a != q and d != p and a != d:
                    key = (min(a, d), max(a, d))
                    if key not in bonded and key not in pairs13:
                        pairs14.add(key)
    repulsive = []
    for i in range(n):
        for j in range(i + 1, n):
            if (i, j) in bonded or (i, j) in pairs13:
                continue
            ri = 1.1 if atoms[i].el == "H" else 1.6
            rj = 1.1 if atoms[j].el == "H" else 1.6
            d0 = ri + rj
            if (i, j) in pairs14:
                d0 *= 0.8
            repulsive.append((i, j, d0))
    return nb, sp2, dist, volumes, repulsive


def spring(x, g, i, j, d0, k):
    """k (d - d0)^2 for the distance d of atoms i and j; its gradient is added to g."""
    dx = x[3 * i] - x[3 * j]
    dy = x[3 * i + 1] - x[3 * j + 1]
    dz = x[3 * i + 2] - x[3 * j + 2]
    d = math.sqrt(dx * dx + dy * dy + dz * dz) + 1e-12
    t = d - d0
    f = 2 * k * t / d
    g[3 * i] += f * dx
    g[3 * i + 1] += f * dy
    g[3 * i + 2] += f * dz
    g[3 * j] -= f * dx
    g[3 * j + 1] -= f * dy
    g[3 * j + 2] -= f * dz
    return k * t * t


def energy_gradient(x, dist, volumes, repulsive, wrep):
    n = len(x) // 3
    g = [0.0] * (3 * n)
    e = 0.0
    for (i, j, d0, k) in dist:
        e += spring(x, g, i, j, d0, k)
    for (i, j, k, l, sign, kv) in volumes:
        ax, ay, az = x[3 * j] - x[3 * i], x[3 * j + 1] - x[3 * i + 1], x[3 * j + 2] - x[3 * i + 2]
        bx, by, bz = x[3 * k] - x[3 * i], x[3 * k + 1] - x[3 * i + 1], x[3 * k + 2] - x[3 * i + 2]
        cx, cy, cz = x[3 * l] - x[3 * i], x[3 * l + 1] - x[3 * i + 1], x[3 * l + 2] - x[3 * i + 2]
        # V = a . (b x c)
        bcx, bcy, bcz = by * cz - bz * cy, bz * cx - bx * cz, bx * cy - by * cx
        cax, cay, caz = cy * az - cz * ay, cz * ax - cx * az, cx * ay - cy * ax
        abx, aby, abz = ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx
        V = ax * bcx + ay * bcy + az * bcz
        if sign == 0:
            t = V
        else:
            t = sign * V - 2.0
            if t > 0:
                continue
            t = sign * t
        e += kv * t * t
        f = 2 * kv * t
        g[3 * j] += f * bcx
        g[3 * j + 1] += f * bcy
        g[3 * j + 2] += f * bcz
        g[3 * k] += f * cax
        g[3 * k + 1] += f * cay
        g[3 * k + 2] += f * caz
        g[3 * l] += f * abx
        g[3 * l + 1] += f * aby
        g[3 * l + 2] += f * abz
        g[3 * i] -= f * (bcx + cax + abx)
        g[3 * i + 1] -= f * (bcy + cay + aby)
        g[3 * i + 2] -= f * (bcz + caz + abz)
    if wrep > 0:
        for (i, j, d0) in repulsive:
            dx = x[3 * i] - x[3 * j]
            if dx > d0 or -dx > d0:
                continue
            dy = x[3 * i + 1] - x[3 * j + 1]
            dz = x[3 * i + 2] - x[3 * j + 2]
            if dx * dx + dy * dy + dz * dz < d0 * d0:
                e += spring(x, g, i, j, d0, wrep)
    return e, g


def fire(x, terms, wrep, steps):
    """FIRE relaxation of the coordinates x (flat list, changed in place); returns the energy."""
    dist, volumes, repulsive = terms
    v = [0.0] * len(x)
    dt, dtmax, alpha, npos = 0.02, 0.1, 0.1, 0
    e, g = energy_gradient(x, dist, volumes, repulsive, wrep)
    for _ in range(steps):
        P = -sum(vi * gi for vi, gi in zip(v, g))
        fn = math.sqrt(sum(gi * gi for gi in g)) + 1e-30
        vn = math.sqrt(sum(vi * vi for vi in v))
        if fn < 1e-4:
            break
        if P > 0:
            v = [(1 - alpha) * vi - alpha * vn * gi / fn for vi, gi in zip(v, g)]
            npos += 1
            if npos > 5:
                dt = min(dt * 1.1, dtmax)
                alpha *= 0.99
        else:
            v = [0.0] * len(x)
            dt *= 0.5
            alpha, npos = 0.1, 0
        v = [vi - dt * gi for vi, gi in zip(v, g)]
        for i in range(len(x)):
            step = dt * v[i]
            if step > 0.1:
                step = 0.1
            elif step < -0.1:
                step = -0.1
            x[i] += step
        e, g = energy_gradient(x, dist, volumes, repulsive, wrep)
    return e


def embed(atoms, bonds, rng, tries=6):
    nb, sp2, dist, volumes, repulsive = build_terms(atoms, bonds)
    n = len(atoms)
    best = None
    for _ in range(tries):
        # start: each atom near an already placed neighbour, at random
        x = [0.0] * (3 * n)
        placed = [False] * n
        order = list(range(n))
        for a in order:
            anchor = next((b for b in nb[a] if placed[b]), None)
            if anchor is None:
                base = [rng.uniform(-1, 1) for _ in range(3)]
            else:
                base = x[3 * anchor:3 * anchor + 3]
            d = [rng.gauss(0, 1) for _ in range(3)]
            s = math.sqrt(sum(t * t for t in d))
            for c in range(3):
                x[3 * a + c] = base[c] + 1.4 * d[c] / s
            placed[a] = True
        fire(x, (dist, volumes, []), 0.0, 1500)
        fire(x, (dist, volumes, repulsive), 3.0, 2500)
        e = fire(x, (dist, volumes, repulsive), 3.0, 1000)
        if best is None or e < best[0]:
            best = (e, list(x))
    return best[0], best[1], nb, sp2


# ---------------------------------------------------------------- coordinates
def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def norm(a):
    return math.sqrt(dot(a, a))


def angle(p, q, r):
    u, v = sub(p, q), sub(r, q)
    c = dot(u, v) / (norm(u) * norm(v))
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def dihedral(p, q, r, s):
    """Torsion p-q-r-s in degrees, IUPAC sign."""
    b0, b1, b2 = sub(q, p), sub(r, q), sub(s, r)
    n1, n2 = cross(b0, b1), cross(b1, b2)
    m1 = cross(n1, [t / norm(b1) for t in b1])
    return math.degrees(math.atan2(dot(m1, n2), dot(n1, n2)))


def zmatrix(xyz, nb):
    """Partners along the bonds: bond partner an earlier bonded atom, angle partner an earlier atom
    bonded to it, dihedral partner an earlier atom bonded to one of those, not collinear."""
    n = len(xyz)
    rows = []
    for i in range(n):
        if i == 0:
            rows.append((0, 0, 0))
            continue
        earlier = [b for b in nb[i] if b < i]
        A = earlier[0] if earlier else i - 1
        if i == 1:
            rows.append((A, 0, 0))
            continue
        Bs = [b for b in nb[A] if b < i and b != A and b != i]
        if not Bs:
            Bs = [b for b in range(i) if b != A]
        B = None
        for cand in Bs:
            t = angle(xyz[i], xyz[A], xyz[cand])
            if 15 < t < 165:
                B = cand
                break
        B = Bs[0] if B is None else B
        if i == 2:
            rows.append((A, B, 0))
            continue
        Cs = [c for c in nb[B] if c < i and c not in (A, B)] + \
             [c for c in nb[A] if c < i and c not in (A, B)] + \
             [c for c in range(i) if c not in (A, B)]
        C = None
        for cand in Cs:
            t = angle(xyz[A], xyz[B], xyz[cand])
            if 15 < t < 165:
                C = cand
                break
        rows.append((A, B, C))
    return rows


def write_decks(name, keywords, atoms, xyz, nb, smiles):
    title = name.replace("_", " ") + "  " + smiles
    kw = (" " + keywords) if keywords else ""
    with open(os.path.join(HERE, name + ".xyz.dat"), "w") as f:
        f.write(kw + "\n " + title + "\n Cartesian coordinates\n")
        for a, p in zip(atoms, xyz):
            f.write(" %-2s %12.6f 1 %12.6f 1 %12.6f 1\n" % (a.el, p[0], p[1], p[2]))
        f.write("\n")
    rows = zmatrix(xyz, nb)
    with open(os.path.join(HERE, name + ".int.dat"), "w") as f:
        f.write(kw + "\n " + title + "\n internal coordinates\n")
        for i, (a, (A, B, C)) in enumerate(zip(atoms, rows)):
            r = norm(sub(xyz[i], xyz[A])) if i >= 1 else 0.0
            t = angle(xyz[i], xyz[A], xyz[B]) if i >= 2 else 0.0
            d = dihedral(xyz[i], xyz[A], xyz[B], xyz[C]) if i >= 3 else 0.0
            fr, ft, fd = (1 if i >= 1 else 0), (1 if i >= 2 else 0), (1 if i >= 3 else 0)
            f.write(" %-2s %11.6f %d %11.5f %d %11.5f %d %3d %3d %3d\n" %
                    (a.el, r, fr, t, ft, d, fd, A + 1 if i >= 1 else 0, B + 1 if i >= 2 else 0,
                     C + 1 if i >= 3 else 0))
        f.write("\n")


def check(atoms, bonds, xyz, nb, sp2):
    """Largest bond error and closest non-bonded contact (atoms three or more bonds apart)."""
    worst = 0.0
    for (p, q), o in bonds.items():
        r0 = bond_length(atoms, sp2, p, q, o)
        worst = max(worst, abs(norm(sub(xyz[p], xyz[q])) - r0))
    near = set()
    for a in range(len(atoms)):
        near.add((a, a))
        for b in nb[a]:
            near.add((a, b))
            for c in nb[b]:
                near.add((a, c))
    closest = 9.0
    for i in range(len(atoms)):
        for j in range(i + 1, len(atoms)):
            if (i, j) not in near:
                closest = min(closest, norm(sub(xyz[i], xyz[j])))
    return worst, closest


def main():
    rng = random.Random(19)
    index = []
    for name, klass, keywords, smiles in MOLECULES:
        atoms, bonds = parse_smiles(smiles)
        atoms, bonds = add_hydrogens(atoms, bonds)
        e, x, nb, sp2 = embed(atoms, bonds, rng)
        xyz = [x[3 * i:3 * i + 3] for i in range(len(atoms))]
        worst, closest = check(atoms, bonds, xyz, nb, sp2)
        write_decks(name, keywords, atoms, xyz, nb, smiles)
        index.append("%s %s %d" % (name, klass, len(atoms)))
        print("%-16s %-8s %3d atoms  residual %8.4f  worst bond error %.3f  closest contact %.2f" %
              (name, klass, len(atoms), e, worst, closest), flush=True)
    with open(os.path.join(HERE, "index.txt"), "w") as f:
        f.write("# name class atoms (written by build_molecules.py)\n")
        f.write("\n".join(index) + "\n")


if __name__ == "__main__":
    main()
