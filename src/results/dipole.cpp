// DIPOLE: the dipole moment of the molecule (debye) from the net atomic charges at the atom
// positions and the s-p hybridisation term of the density on each atom; prints the three
// contributions when asked. Owns DIPSTO (the dipole vector and the charges of the last call).
// Reads KEYWRD, NUMCAL, MOLKST, MULTIP (DD), ISTOPE (atomicMass), MOLMEC (methodCode).
#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/dipole.hpp"
#include "common/elements.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/molecule.hpp"
#include "results/results.hpp"

namespace quorb {

namespace {

// Debye per electron-Angstrom of the point-charge term, and per electron-bohr of the hybrid term.
constexpr double HYBRID_DEBYE_PER_BOHR = 5.0832;

struct DipoleState {
    // At load: column 2 holds the hybrid factors of MINDO/3, which has no multipole parameters.
    Mat<double, ELEMENT_TABLE_SIZE, 2> hybridFactor = mindoFactors();
    // Per job.
    JobMark job;
    int column = 1;            // 1 the methods with multipole parameters, 2 MINDO/3
    double totalMass = 0.0;    // amu, default masses of the real atoms' elements
    bool charged = false;      // the charges of the job's first call add up to more than 0.5
    bool force = false;        // a force job or "IRC": the caller wants the vector, nothing is moved

    static Mat<double, ELEMENT_TABLE_SIZE, 2> mindoFactors() {
        Mat<double, ELEMENT_TABLE_SIZE, 2> h;
        h(5, 2) = 6.520587;
        h(6, 2) = 4.253676;
        h(7, 2) = 2.947501;
        h(8, 2) = 2.139793;
        h(9, 2) = 2.2210719;
        h(14, 2) = 6.663059;
        h(15, 2) = 5.657623;
        h(16, 2) = 6.345552;
        h(17, 2) = 2.522964;
        return h;
    }
};
DipoleState state;

void prepareJob(ConstVecView charges);
void moveToCentreOfMass(MatView coordinates);
void printTable(const Mat<double, 4, 3>& D);

}  // namespace

double DIPOLE(ConstPackedView density, ConstVecView charges, MatView coordinates, VecView dipoleVector, int mode) {
    const MolkstRecord& mol = MOLKST;
    DipstoRecord& store = DIPSTO;

    if (state.job.firstInJob()) prepareJob(charges);
    if (state.charged && !state.force) moveToCentreOfMass(coordinates);

    // Columns: point charges, hybridisation, sum; rows x, y, z, total.
    Mat<double, 4, 3> D;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int first = mol.firstOrbital(ia);
        const int last = mol.lastOrbital(ia);
        if (last > first) {
            const double h = state.hybridFactor(mol.realAtomElement(ia), state.column);
            // Deliberate: only the atom's own p orbitals are taken (an atom with fewer than three
            // orbitals after its s orbital adds what it has); d orbitals add nothing.
            for (int k = first + 1; k <= std::min(first + 3, last); ++k)
                D(k - first, 2) -= h * density(packedIndex(k, first));
        }
        for (int r = 1; r <= 3; ++r) D(r, 1) += DEBYE_PER_ELECTRON_ANGSTROM * charges(ia) * coordinates(r, ia);
    }
    for (int r = 1; r <= 3; ++r) D(r, 3) = D(r, 1) + D(r, 2);
    for (int c = 1; c <= 3; ++c) D(4, c) = std::sqrt(D(1, c) * D(1, c) + D(2, c) * D(2, c) + D(3, c) * D(3, c));

    if (state.force)
        for (int r = 1; r <= 3; ++r) dipoleVector(r) = D(r, 3);
    if (mode == 1) printTable(D);

    for (int r = 1; r <= 3; ++r) store.dipoleVector(r) = D(r, 3);
    for (int ia = 1; ia <= std::min(mol.realAtomCount, MAX_ATOMS); ++ia) store.dipoleCharges(ia) = charges(ia);
    return D(4, 3);
}

namespace {

// The hybrid factors of the running method, the total mass and the two flags of this job.
void prepareJob(ConstVecView charges) {
    const MolkstRecord& mol = MOLKST;
    for (int el = 1; el <= ELEMENT_TABLE_SIZE; ++el) state.hybridFactor(el, 1) = MULTIP.DD(el) * HYBRID_DEBYE_PER_BOHR;
    state.hybridFactor(1, 1) = 0.0;
    state.column = MOLMEC.methodCode == METHOD_MINDO3 ? 2 : 1;
    state.totalMass = 0.0;
    double chargeSum = 0.0;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        state.totalMass += ISTOPE.atomicMass(mol.realAtomElement(ia));
        chargeSum += charges(ia);
    }
    state.charged = std::abs(chargeSum) > 0.5;
    state.force = forceJob() || keyword("IRC");
}

// The dipole of an ion depends on the origin: it is taken about the centre of mass (default
// element masses, whatever masses the geometry gave).
void moveToCentreOfMass(MatView coordinates) {
    const MolkstRecord& mol = MOLKST;
    // Deliberate: atoms that all lack a default mass (sparkles only) have no centre of mass;
    // their coordinates are left where they are rather than divided by zero.
    if (state.totalMass <= 0.0) return;
    for (int r = 1; r <= 3; ++r) {
        double centre = 0.0;
        for (int ia = 1; ia <= mol.realAtomCount; ++ia)
            centre += ISTOPE.atomicMass(mol.realAtomElement(ia)) * coordinates(r, ia);
        centre /= state.totalMass;
        for (int ia = 1; ia <= mol.realAtomCount; ++ia) coordinates(r, ia) -= centre;
    }
}

void printTable(const Mat<double, 4, 3>& D) {
    TextFile& out = listing();
    const auto column = [&](int c) {
        return F(D(1, c), 10, 3) + F(D(2, c), 10, 3) + F(D(3, c), 10, 3) + F(D(4, c), 10, 3);
    };
    out.line(" DIPOLE" + X(11) + "X         Y         Z       TOTAL");
    out.line(" POINT-CHG." + column(1));
    out.line(" HYBRID" + X(4) + column(2));
    out.line(" SUM" + X(7) + column(3));
}

}  // namespace

}  // namespace quorb
