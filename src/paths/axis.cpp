// AXIS: moves a set of Cartesian coordinates to their centre of mass (or centroid), finds the
// principal axes of inertia and, at the first mass-weighted call of a job, prints the molecular
// weight, the rotational constants and the principal moments.
// Writes no record (the caller's coordinates). Reads ATMASS, KEYWRD, NUMCAL.
#include <algorithm>
#include <string>

#include "common/arrays.hpp"
#include "common/format.hpp"
#include "common/geometry.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "numeric/numeric.hpp"
#include "paths/paths.hpp"

namespace quorb {

namespace {

constexpr double ROTATIONAL_CONSTANT_FACTOR = 16.8576522;  // h / (8 pi^2 c), cm-1 amu Angstrom^2
constexpr double MOMENT_TO_GRAM_CM2 = 1.66053;             // amu Angstrom^2 in 10**(-40) g cm^2
constexpr double SMALLEST_MOMENT = 0.0003;                 // amu Angstrom^2: below it, no rotation
constexpr double LARGEST_PRINTED_WEIGHT = 99999.99;

// Per job: the molecular weight, constants and moments are printed once.
struct AxisState {
    JobMark job;
    bool printPending = false;
};
AxisState state;

void printConstants(const Vec<double, 3>& constants, const Vec<double, 3>& moments);

}  // namespace

void AXIS(MatView coordinates, int atomCount, double& constantOfLargestMoment, double& constantOfMiddleMoment,
          double& constantOfSmallestMoment, double& totalWeight, int mode, MatView axes) {
    const AtmassRecord& masses = ATMASS;
    AxisState& s = state;
    TextFile& out = listing();
    if (s.job.firstInJob()) s.printPending = true;
    const bool weighted = mode > 0;

    // Weights and the molecular weight.
    const auto w = [&](int i) { return weighted ? masses.atomMass(i) : 1.0; };
    totalWeight = 1.0E-20;
    for (int i = 1; i <= atomCount; ++i) totalWeight += w(i);
    if (s.printPending && weighted) {
        out.line("");
        out.line(X(10) + "MOLECULAR WEIGHT =" + F(std::min(totalWeight, LARGEST_PRINTED_WEIGHT), 8, 2));
        out.line("");
    }

    // Centre of mass (or centroid) to the origin.
    Vec<double, 3> centre;
    for (int i = 1; i <= atomCount; ++i)
        for (int c = 1; c <= 3; ++c) centre(c) += w(i) * coordinates(c, i);
    for (int c = 1; c <= 3; ++c) centre(c) /= totalWeight;
    for (int i = 1; i <= atomCount; ++i)
        for (int c = 1; c <= 3; ++c) coordinates(c, i) -= centre(c);

    // Inertia tensor, packed; tiny distinct start values keep the eigen-solver's order defined
    // for a single atom.
    Vec<double, 6> tensor;
    for (int k = 1; k <= 6; ++k) tensor(k) = k * 1.0E-10;
    for (int i = 1; i <= atomCount; ++i) {
        const double x = coordinates(1, i), y = coordinates(2, i), z = coordinates(3, i);
        tensor(1) += w(i) * (y * y + z * z);
        tensor(2) -= w(i) * x * y;
        tensor(3) += w(i) * (z * z + x * x);
        tensor(4) -= w(i) * z * x;
        tensor(5) -= w(i) * y * z;
        tensor(6) += w(i) * (x * x + y * y);
    }
    Vec<double, 3> moments;
    RSP(tensor, 3, 3, moments, axes);

    if (weighted && s.printPending) {
        Vec<double, 3> constants;
        for (int k = 1; k <= 3; ++k) {
            if (moments(k) < SMALLEST_MOMENT) {
                moments(k) = 0.0;
                constants(k) = 0.0;
            } else {
                constants(k) = ROTATIONAL_CONSTANT_FACTOR / moments(k);
            }
        }
        if (!keyword("RC=")) printConstants(constants, moments);
        // Deliberate: also under "RC=" (only the print is off), so that the caller's linear test
        // and thermochemistry always see this job's molecule.
        constantOfLargestMoment = constants(3);
        constantOfMiddleMoment = constants(2);
        constantOfSmallestMoment = constants(1);
    }

    // A right-handed frame.
    const double det = axes(1, 1) * (axes(2, 2) * axes(3, 3) - axes(3, 2) * axes(2, 3)) -
                       axes(2, 1) * (axes(1, 2) * axes(3, 3) - axes(3, 2) * axes(1, 3)) +
                       axes(3, 1) * (axes(1, 2) * axes(2, 3) - axes(2, 2) * axes(1, 3));
    if (det < 0.0)
        for (int c = 1; c <= 3; ++c) axes(c, 1) = -axes(c, 1);
    if (weighted) s.printPending = false;
}

namespace {

void printConstants(const Vec<double, 3>& constants, const Vec<double, 3>& moments) {
    TextFile& out = listing();
    const auto abcLine = [](double a, double b, double c) {
        return X(10) + "A =" + F(a, 12, 6) + "   B =" + F(b, 12, 6) + "   C =" + F(c, 12, 6);
    };
    out.line("");
    out.line("");
    out.line(X(10) + " PRINCIPAL MOMENTS OF INERTIA IN CM(-1)");
    out.line("");
    out.line(abcLine(constants(1), constants(2), constants(3)));
    out.line("");
    out.line("");
    out.line("");
    out.line(X(10) + " PRINCIPAL MOMENTS OF INERTIA IN UNITS OF 10**(-40)*GRAM-CM**2");
    out.line("");
    out.line(abcLine(moments(1) * MOMENT_TO_GRAM_CM2, moments(2) * MOMENT_TO_GRAM_CM2,
                     moments(3) * MOMENT_TO_GRAM_CM2));
    out.line("");
}

}  // namespace

}  // namespace quorb
