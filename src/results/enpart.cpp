// ENPART: the energy of the final SCF split into one-centre terms of every atom and two-centre
// terms of every atom pair (resonance, exchange, electron-electron repulsion, electron-nuclear
// attraction, core-core repulsion), with the tables and a summary, in eV. The attraction and the
// core-core repulsion of each pair are those the core Hamiltonian was built with, and a uniform
// field (" FIELD(") and the solvent model ("EPS=") get lines of their own, so the parts add up to
// the total energy.
// Reads KEYWRD, MOLKST, MOLMEC, EULER, ISEPS, ONELEC, TWOELE, MULTIP, CORE, ELEMTS, WMATRX, FIELD,
// GEOM. Writes SOLV (densityComponents, through DIELEN).
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "common/scf.hpp"
#include "common/stop.hpp"
#include "electronic/electronic.hpp"
#include "electronic/partab.hpp"
#include "results/analyses.hpp"

namespace quorb {

namespace {

constexpr int ATOM_PAIRS = MAX_ATOMS * (MAX_ATOMS + 1) / 2;
constexpr double MOLECULE_CUTOFF = 1.0E10;  // the core Hamiltonian's integral cut-off of a molecule
// Products of an atom's s and p orbitals in list order (s,s), (px,s), (px,px), (py,s), ...,
// (pz,pz): local orbitals 1..4, and the weight of the product in a sum over a packed block.
constexpr int PRODUCT_ROW[11] = {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4};
constexpr int PRODUCT_COL[11] = {0, 1, 1, 2, 1, 2, 3, 1, 2, 3, 4};
constexpr double PRODUCT_WEIGHT[11] = {0, 1, 2, 1, 2, 2, 1, 2, 2, 2, 1};

struct EnpartState {
    Vec<double, MAX_ATOMS> E1, E2;                           // one-centre: electron-nuclear, electron-electron
    Vec<double, ATOM_PAIRS> J, K, EE, EN, NN;                 // two-centre, packed over atoms
    Vec<double, 10> e1b, e2b;
    Mat<double, 3, MAX_ATOMS> fieldCoordinates;
};
EnpartState state;

// The orbitals of one atom: first, its s-p range and its last orbital.
struct AtomOrbitals {
    int first = 0, lastSp = 0, last = 0;
    int spCount() const { return std::max(lastSp - first + 1, 0); }
    int products() const { return spCount() >= 4 ? 10 : spCount(); }  // 0, 1 or 10
};
AtomOrbitals orbitalsOf(int A) {
    const MolkstRecord& mol = MOLKST;
    AtomOrbitals o;
    o.first = mol.firstOrbital(A);
    o.last = mol.lastOrbital(A);
    o.lastSp = std::min(mol.lastSpOrbital(A), o.first + 3);
    return o;
}

struct Densities {
    ConstPackedView P, PA, PB;
    double at(ConstPackedView M, int i, int j) const { return M(packedIndexAny(i, j)); }
};

double oneCentreElectronNuclear(const Densities& d, int A);
double oneCentreElectronElectron(const Densities& d, int A);
double resonance(const Densities& d, ConstPackedView H, int A, int B);
void pairTerms(const Densities& d, ConstMatView COORD, ConstVecView Q, int A, int B, int& position);
double fieldEnergy(const Densities& d);
std::string methodName();
void writeTables(TextFile& out);
std::string symbolNumber(int A);

}  // namespace

double ENPART(bool uhf, ConstPackedView H, ConstPackedView PA, ConstPackedView PB, ConstPackedView P,
              ConstVecView Q, ConstMatView COORD) {
    const MolkstRecord& mol = MOLKST;
    const int NA = mol.realAtomCount;
    // Deliberate: a polymer stores its pairs with the images of each atom (partner j <= i) and
    // lists of image sums; the molecule's pair walk below would read them out of step.
    if (EULER.translationCount > 0)
        stopWithLines({"", X(10) + "THE ENERGY PARTITIONING (ENPART) IS NOT AVAILABLE WITH TRANSLATION VECTORS"});

    // A restricted calculation holds half the total density in both spins: PA serves for both.
    const Densities d{P, PA, uhf ? PB : PA};
    EnpartState& s = state;
    for (int A = 1; A <= NA; ++A) {
        s.E1(A) = oneCentreElectronNuclear(d, A);
        s.E2(A) = oneCentreElectronElectron(d, A);
    }
    for (int AB = 1; AB <= NA * (NA + 1) / 2; ++AB) s.J(AB) = s.K(AB) = s.EE(AB) = s.EN(AB) = s.NN(AB) = 0.0;
    int position = 1;
    for (int A = 2; A <= NA; ++A)
        for (int B = 1; B < A; ++B) {
            s.J(packedIndex(A, B)) = resonance(d, H, A, B);
            pairTerms(d, COORD, Q, A, B, position);
        }

    double oneCentreEN = 0.0, oneCentreEE = 0.0;
    for (int A = 1; A <= NA; ++A) {
        oneCentreEN += s.E1(A);
        oneCentreEE += s.E2(A);
    }
    double SJ = 0.0, SK = 0.0, sumEE = 0.0, sumEN = 0.0, sumNN = 0.0;
    for (int AB = 1; AB <= NA * (NA + 1) / 2; ++AB) {
        SJ += s.J(AB);
        SK += s.K(AB);
        sumEE += s.EE(AB);
        sumEN += s.EN(AB);
        sumNN += s.NN(AB);
    }
    const double EONE = oneCentreEN + oneCentreEE;
    const double electrostatic = sumEE + sumEN + sumNN;
    const double ETWO = electrostatic + SJ + SK;
    const bool field = FIELD.electricField(1) != 0.0 || FIELD.electricField(2) != 0.0 || FIELD.electricField(3) != 0.0;
    const double EFIELD = field ? fieldEnergy(d) : 0.0;
    // The solvent's terms of the core Hamiltonian, the core-core repulsion and the Fock matrix
    // add up to the dielectric energy of the density.
    const bool solvent = ISEPS.solventActive;
    double ESOLV = 0.0;
    if (solvent) DIELEN(ESOLV);
    const double ETOT = EONE + ETWO + EFIELD + ESOLV;

    TextFile& out = listing();
    writeTables(out);
    const std::string hyphens = " " + std::string(39, '-');
    out.line("");
    out.line("");
    out.line("");
    out.line("***  SUMMARY OF ENERGY PARTITION  ***");
    out.line(hyphens);
    out.line("     ONE-CENTER TERMS");
    out.line("");
    out.line(" ELECTRON-NUCLEAR  (ONE-ELECTRON) " + F(oneCentreEN, 17, 4) + " EV");
    out.line(" ELECTRON-ELECTRON (TWO-ELECTRON) " + F(oneCentreEE, 17, 4) + " EV");
    out.line("");
    out.line(" TOTAL OF ONE-CENTER TERMS        " + X(18) + F(EONE, 15, 4) + " EV");
    out.line(hyphens);
    out.line("     TWO-CENTER TERMS");
    out.line("");
    out.line(" RESONANCE ENERGY" + X(8) + F(SJ, 15, 4) + " EV");
    out.line(" EXCHANGE ENERGY " + X(8) + F(SK, 15, 4) + " EV");
    out.line("");
    out.line(" EXCHANGE + RESONANCE ENERGY:       " + F(SJ + SK, 15, 4) + " EV");
    out.line("");
    out.line(" ELECTRON-ELECTRON REPULSION" + F(sumEE, 12, 4) + " EV");
    out.line(" ELECTRON-NUCLEAR ATTRACTION" + F(sumEN, 12, 4) + " EV");
    out.line(" NUCLEAR-NUCLEAR REPULSION  " + F(sumNN, 12, 4) + " EV");
    out.line("");
    out.line(" TOTAL ELECTROSTATIC INTERACTION    " + F(electrostatic, 15, 4) + " EV");
    out.line("");
    out.line(" GRAND TOTAL OF TWO-CENTER TERMS   " + X(17) + F(ETWO, 15, 4) + " EV");
    out.line(hyphens);
    if (field || solvent) {
        if (field) out.line(" ELECTRIC FIELD TERMS             " + X(18) + F(EFIELD, 15, 4) + " EV");
        if (solvent) out.line(" DIELECTRIC TERMS (SOLVENT)       " + X(18) + F(ESOLV, 15, 4) + " EV");
        out.line(hyphens);
        const std::string total = std::string(" ETOT (EONE + ETWO") + (field ? " + FIELD" : "") + (solvent ? " + SOLVENT" : "") + ")";
        out.line(total + X(std::max(1, 53 - static_cast<int>(total.size()))) + F(ETOT, 15, 4) + " EV");
    } else {
        out.line(" ETOT (EONE + ETWO)   " + X(30) + F(ETOT, 15, 4) + " EV");
    }
    out.line("");
    out.line("");
    return ETOT;
}

namespace {

// Sum of U P over the atom's orbitals: USS for s, UPP for p, UDD for d.
double oneCentreElectronNuclear(const Densities& d, int A) {
    const OnelecRecord& one = ONELEC;
    const AtomOrbitals o = orbitalsOf(A);
    const int el = MOLKST.realAtomElement(A);
    double e = 0.0;
    for (int mu = o.first; mu <= o.last; ++mu) {
        const double U = mu == o.first ? one.USS(el) : mu <= o.lastSp ? one.UPP(el) : one.UDD(el);
        e += U * d.at(d.P, mu, mu);
    }
    return e;
}

// The one-centre two-electron energy as the Fock matrix's one-centre terms give it: the s-s and
// s-p terms, then the d terms (s-d, p-d and d-d Coulomb less the same-spin d-d part).
double oneCentreElectronElectron(const Densities& d, int A) {
    const TwoeleRecord& g = TWOELE;
    const AtomOrbitals o = orbitalsOf(A);
    if (o.last < o.first) return 0.0;
    const int el = MOLKST.realAtomElement(A);
    const int s = o.first;
    const auto P = [&](int i, int j) { return d.at(d.P, i, j); };
    const auto PA = [&](int i, int j) { return d.at(d.PA, i, j); };
    const auto PB = [&](int i, int j) { return d.at(d.PB, i, j); };
    const auto sq = [](double x) { return x * x; };

    double e = 0.5 * g.GSS(el) * (sq(P(s, s)) - sq(PA(s, s)) - sq(PB(s, s)));
    if (o.last == s) return e;

    double Ppp = 0.0, PApp = 0.0, PBpp = 0.0;          // sums of the p diagonals
    double ps2 = 0.0, psSpin2 = 0.0;                   // sum of P(p,s)^2, and of PA^2 + PB^2
    double pp2 = 0.0, ppSpin2 = 0.0;                   // the same for the p diagonals
    double pairs = 0.0, pairsSpin2 = 0.0, pairs2 = 0.0, pairsSpin = 0.0;
    for (int p = s + 1; p <= o.lastSp; ++p) {
        Ppp += P(p, p);
        PApp += PA(p, p);
        PBpp += PB(p, p);
        ps2 += sq(P(p, s));
        psSpin2 += sq(PA(p, s)) + sq(PB(p, s));
        pp2 += sq(P(p, p));
        ppSpin2 += sq(PA(p, p)) + sq(PB(p, p));
        for (int q = p + 1; q <= o.lastSp; ++q) {
            pairs += P(p, p) * P(q, q);                         // Ppp Pp'p'
            pairsSpin2 += sq(PA(p, q)) + sq(PB(p, q));          // PApp'^2 + PBpp'^2
            pairs2 += sq(P(p, q));                              // Ppp'^2
            pairsSpin += PA(p, p) * PA(q, q) + PB(p, p) * PB(q, q);
        }
    }
    e += g.GSP(el) * (P(s, s) * Ppp - psSpin2);
    e += g.HSP(el) * (2.0 * ps2 - psSpin2 - PA(s, s) * PApp - PB(s, s) * PBpp);
    e += 0.5 * g.GPP(el) * (pp2 - ppSpin2);
    e += g.GP2(el) * (pairs - pairsSpin2);
    e += 0.5 * (g.GPP(el) - g.GP2(el)) * (2.0 * pairs2 - pairsSpin2 - pairsSpin);

    double D = 0.0, ddSpin2 = 0.0;
    for (int k = o.lastSp + 1; k <= o.last; ++k) {
        D += P(k, k);
        ddSpin2 += sq(PA(k, k)) + sq(PB(k, k));
    }
    if (o.last > o.lastSp)
        e += g.GSD(el) * P(s, s) * D + g.GPD(el) * Ppp * D + 0.5 * g.GDD(el) * (D * D - ddSpin2);
    return e;
}

// 2 P H over the orbitals of the two atoms; a capped bond takes no part.
double resonance(const Densities& d, ConstPackedView H, int A, int B) {
    const MolkstRecord& mol = MOLKST;
    if (mol.realAtomElement(A) == CAPPED_BOND || mol.realAtomElement(B) == CAPPED_BOND) return 0.0;
    double e = 0.0;
    for (int mu = mol.firstOrbital(A); mu <= mol.lastOrbital(A); ++mu)
        for (int nu = mol.firstOrbital(B); nu <= mol.lastOrbital(B); ++nu)
            e += 2.0 * d.at(d.P, mu, nu) * H(packedIndexAny(mu, nu));
    return e;
}

// Attraction, core-core, Coulomb and exchange terms of the pair B < A. The integral list holds
// one block per pair of atoms with orbitals (their s-p products, A's outer), one value per pair
// in MINDO/3; position walks it.
void pairTerms(const Densities& d, ConstMatView COORD, ConstVecView Q, int A, int B, int& position) {
    const MolkstRecord& mol = MOLKST;
    const ConstVecView W = WMATRX.twoElectronIntegrals;
    EnpartState& s = state;
    const int AB = packedIndex(A, B);
    const AtomOrbitals a = orbitalsOf(A);
    const AtomOrbitals b = orbitalsOf(B);

    // Attraction of each atom's electrons by the other core, as the core Hamiltonian has it (the
    // s-p products, and the first term on every further orbital), and the core-core repulsion.
    double enuc = 0.0;
    attractionAndRepulsion(mol.realAtomElement(A), mol.realAtomElement(B), ConstVecView(COORD.column(A), 3),
                           ConstVecView(COORD.column(B), 3), s.e1b, s.e2b, enuc, MOLECULE_CUTOFF);
    s.NN(AB) = enuc;
    double en = 0.0;
    for (const auto& [o, eb] : {std::pair{a, ConstVecView(s.e1b)}, std::pair{b, ConstVecView(s.e2b)}}) {
        for (int k = 1; k <= o.products(); ++k)
            en += PRODUCT_WEIGHT[k] * d.at(d.P, o.first + PRODUCT_ROW[k] - 1, o.first + PRODUCT_COL[k] - 1) * eb(k);
        if (o.products() > 0)
            for (int k = o.lastSp + 1; k <= o.last; ++k) en += d.at(d.P, k, k) * eb(1);
    }
    s.EN(AB) = en;

    if (MOLMEC.methodCode == METHOD_MINDO3) {
        const double g = W(position++);
        s.EE(AB) = g * Q(A) * Q(B);
        double k = 0.0;
        for (int mu = a.first; mu <= a.last; ++mu)
            for (int nu = b.first; nu <= b.last; ++nu) k += d.at(d.PA, mu, nu) * d.at(d.PA, mu, nu) + d.at(d.PB, mu, nu) * d.at(d.PB, mu, nu);
        s.K(AB) = -g * k;
        return;
    }

    const int nA = a.products(), nB = b.products();
    if (nA == 0 || nB == 0) return;  // no integral block: an atom without orbitals
    const double* w = W.ptr() + (position - 1);
    double ee = 0.0, k = 0.0;
    for (int ij = 1; ij <= nA; ++ij) {
        const int mu = a.first + PRODUCT_ROW[ij] - 1, nu = a.first + PRODUCT_COL[ij] - 1;
        for (int kl = 1; kl <= nB; ++kl) {
            const int la = b.first + PRODUCT_ROW[kl] - 1, si = b.first + PRODUCT_COL[kl] - 1;
            const double integral = w[(ij - 1) * nB + (kl - 1)];
            const double weight = PRODUCT_WEIGHT[ij] * PRODUCT_WEIGHT[kl];
            ee += weight * d.at(d.P, mu, nu) * d.at(d.P, la, si) * integral;
            const auto exchange = [&](ConstPackedView M) {
                return d.at(M, mu, la) * d.at(M, nu, si) + d.at(M, nu, la) * d.at(M, mu, si);
            };
            k -= 0.5 * weight * integral * (exchange(d.PA) + exchange(d.PB));
        }
    }
    position += nA * nB;
    s.EE(AB) = ee;
    s.K(AB) = k;
}

// The uniform field on the electrons, as the core Hamiltonian adds it: the potential at each atom
// times its electrons, and the field on the s-p dipole of every atom with p orbitals. The
// potential is taken at the coordinates the SCF used.
double fieldEnergy(const Densities& d) {
    const MolkstRecord& mol = MOLKST;
    const Vec<double, 3>& E = FIELD.electricField;
    analysisCoordinates(state.fieldCoordinates);
    double e = 0.0;
    for (int A = 1; A <= mol.realAtomCount; ++A) {
        const AtomOrbitals o = orbitalsOf(A);
        double electrons = 0.0;
        for (int mu = o.first; mu <= o.last; ++mu) electrons += d.at(d.P, mu, mu);
        const Mat<double, 3, MAX_ATOMS>& x = state.fieldCoordinates;
        e += -EV_PER_ANGSTROM_PER_FIELD_UNIT * (E(1) * x(1, A) + E(2) * x(2, A) + E(3) * x(3, A)) * electrons;
        if (o.last >= o.first + 3) {
            const double dd = -MULTIP.DD(mol.realAtomElement(A)) * BOHR_ANGSTROM_FIELD * EV_PER_ANGSTROM_PER_FIELD_UNIT;
            for (int c = 1; c <= 3; ++c) e += 2.0 * dd * E(c) * d.at(d.P, o.first + c, o.first);
        }
    }
    return e;
}

std::string methodName() {
    switch (MOLMEC.methodCode) {
        case METHOD_MINDO3: return "MINDO/3";
        case METHOD_PM3: return "PM3";
        case METHOD_AM1: return "AM1";
        default: return "MNDO";
    }
}

std::string symbolNumber(int A) { return ELEMTS.elementSymbol(MOLKST.realAtomElement(A)).str() + I(A, 3); }

void writePairHeading(TextFile& out) {
    out.line("");
    out.line(std::string("   ATOM          J        K       E-") + "E       E-N      N-N      C        EE");
    out.line("   PAIR");
}

// The heading, the one-centre table and the pair table.
void writeTables(TextFile& out) {
    const EnpartState& s = state;
    const int NA = MOLKST.realAtomCount;
    out.line("");
    out.line("");
    out.line("");
    out.line(X(10) + "TOTAL ENERGY PARTITIONING IN " + methodName());
    out.line("");
    out.line(X(10) + "ALL ENERGIES ARE IN ELECTRON VOLTS");
    out.line("");
    for (const char* text : {"  ONE-CENTER TERMS", " ", "E-E:  ELECTRON-ELECTRON REPULSION",
                             "E-N:  ELECTRON-NUCLEAR ATTRACTION"})
        out.line(X(10) + text);
    out.line("");
    out.line("");
    out.line("   ATOM     E-E       E-N    (E-E + E-N)");
    for (int A = 1; A <= NA; ++A)
        out.line(X(2) + symbolNumber(A) + " " + F(s.E2(A), 10, 4) + F(s.E1(A), 10, 4) + F(s.E1(A) + s.E2(A), 10, 4));
    out.line("");
    for (const char* text : {"    TWO-CENTER TERMS", " ", "J:   RESONANCE ENERGY          E-E: ELECTRON-ELECTRON REPULSION",
                             "K:   EXCHANGE ENERGY           E-N: ELECTRON-NUCLEAR ATTRACTION",
                             "                               N-N: NUCLEAR-NUCLEAR REPULSION",
                             "C:   COULOMBIC INTERACTION = E-E + E-N + N-N",
                             "EE:  TOTAL OF ELECTRONIC AND NUCLEAR ENERGIES"})
        out.line(X(10) + text);
    out.line("");
    writePairHeading(out);
    for (int A = 1; A <= NA; ++A)
        for (int B = 1; B <= A; ++B) {
            if (B == A) {
                if (A < 6 || A == NA)
                    out.line("");
                else
                    writePairHeading(out);
                continue;
            }
            const int AB = packedIndex(A, B);
            const double C = s.EE(AB) + s.EN(AB) + s.NN(AB);
            out.line(" " + symbolNumber(A) + " " + symbolNumber(B) + " " + F(s.J(AB), 9, 4) + F(s.K(AB), 9, 4) +
                     F(s.EE(AB), 9, 4) + F(s.EN(AB), 10, 4) + F(s.NN(AB), 9, 4) + F(C, 8, 4) +
                     F(s.J(AB) + s.K(AB) + C, 9, 4));
        }
}

}  // namespace

}  // namespace quorb
