// NAICAS and NAICAP: the electronic potential of the de-orthogonalised density at every sampling
// point, the sum over all orbital pairs of density x (mu | 1/|r - C| | nu), NAICAS over the pairs
// of an s orbital with an s or p orbital, NAICAP over the pairs of p orbitals. Both save their
// progress in the dump file ESP.DUMP, from which "ESPRST" resumes.
//
// The density and the contraction coefficients are folded into the weights of each primitive
// pair before the point loop, so that one pass over the pairs per point gives the potential: for
// a pair (a, b) with exponent sum g, product centre P and K = exp(-ab/g |A - B|^2), and a point C,
// the integrals are (2 pi / g) K times sums of Boys values F_m(g |P - C|^2) with polynomial
// factors in P - A, P - B and P - C.
//
// Dump file (sequential records): record 1 four 32-bit integers, the stage counter (NAICAS: the
// s orbitals done; NAICAP: 2 x nSOrbitals), the points done (NAICAS: 0), the number of points
// and the number of s orbitals; records 2 to nPoints + 1 one 64-bit value each, the electronic
// potential of each point as accumulated so far (hartree per electron).
//
// Writes ESPWRK (electronicPotential), XWORK, FP. Reads KEYWRD, ESPC, INDX, ESPF (espDensity),
// ESPWRK (espPoints), POTESP.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "common/constants.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "common/job.hpp"
#include "common/stop.hpp"
#include "properties/esp_routines.hpp"

namespace quorb {

namespace {

// The sampling points in bohr, made once per call.
struct KernelPoints {
    Vec<double, MAX_ESP_POINTS> x, y, z;
};
KernelPoints points;

struct DumpHeader {
    std::int32_t stage = 0;
    std::int32_t pointsDone = 0;
    std::int32_t pointCount = 0;
    std::int32_t sOrbitalCount = 0;
};

void pointsInBohr(int nPoints);
void sStagePairs(int I, int nSOrbitals, int NS, int pxEnd, int nPx, int NG);
void addSStage(int from, int to);
void pStagePairs(int nSOrbitals, int NS, int nPx, int NG);
void addPStage(int from, int to);
DumpHeader readDump(int nPoints, int nSOrbitals, bool readPotentials);
void writeDump(const DumpHeader& header, int nPoints);

}  // namespace

void NAICAS(int nSOrbitals, int NS, [[maybe_unused]] int nPrimitives, [[maybe_unused]] int nPrimitivesAgain,
            [[maybe_unused]] int nBasis, int pxEnd, int nPx, int NG) {
    TextFile& out = listing();
    const int nPoints = POTESP.surfacePointCount;
    out.line("");
    int start = 1;
    if (keyword("ESPRST")) {
        const DumpHeader header = readDump(nPoints, nSOrbitals, false);
        if (header.stage == 2 * nSOrbitals) return;  // the s stage is complete: NAICAP reads the dump
        readDump(nPoints, nSOrbitals, true);
        start = header.stage + 1;
    }
    pointsInBohr(nPoints);
    for (int I = start; I <= nSOrbitals; ++I) {
        sStagePairs(I, nSOrbitals, NS, pxEnd, nPx, NG);
        addSStage(1, nPoints);
        writeDump({I, 0, nPoints, nSOrbitals}, nPoints);
        out.line("NAICAS DUMPED: " + F(I * 100.0 / nSOrbitals, 6, 2) + " PERCENT COMPLETE");
    }
}

void NAICAP(int nSOrbitals, int NS, [[maybe_unused]] int nPrimitives, [[maybe_unused]] int nPrimitivesAgain,
            [[maybe_unused]] int nBasis, [[maybe_unused]] int pxEnd, int nPx, int NG) {
    TextFile& out = listing();
    const int nPoints = POTESP.surfacePointCount;
    out.line("");
    pStagePairs(nSOrbitals, NS, nPx, NG);
    int start = 1;
    if (keyword("ESPRST")) {
        const DumpHeader header = readDump(nPoints, nSOrbitals, false);
        if (header.stage == 2 * nSOrbitals) {
            readDump(nPoints, nSOrbitals, true);
            start = header.pointsDone + 1;
        }
    }
    pointsInBohr(nPoints);
    // Choice: with fewer than ten points every point is a dump, and the last point always ends
    // with one, so that a finished calculation leaves a complete dump; the progress line gives
    // the share of the points done.
    const int every = std::max(1, nPoints / 10);
    for (int k = start; k <= nPoints; ++k) {
        addPStage(k, k);
        if (k % every != 0 && k != nPoints) continue;
        writeDump({2 * nSOrbitals, k, nPoints, nSOrbitals}, nPoints);
        out.line("NAICAP DUMPED: " + F(k * 100.0 / nPoints, 6, 2) + " PERCENT COMPLETE");
    }
}

namespace {

void pointsInBohr(int nPoints) {
    const EspwrkRecord& w = ESPWRK;
    for (int k = 1; k <= nPoints; ++k) {
        points.x(k) = w.espPoints(1, k) / BOHR_ANGSTROM;
        points.y(k) = w.espPoints(2, k) / BOHR_ANGSTROM;
        points.z(k) = w.espPoints(3, k) / BOHR_ANGSTROM;
    }
}

// The pair quantities that do not depend on the point.
struct PairGeometry {
    double g, P[3], PA[3], PB[3], prefactor;  // prefactor: c_a c_b (2 pi / g) K
};

PairGeometry pairGeometry(const EspcRecord& c, int a, int b) {
    PairGeometry p;
    const double alpha = c.primitiveExponent(a), beta = c.primitiveExponent(b);
    const double A[3] = {c.primitiveX(a), c.primitiveY(a), c.primitiveZ(a)};
    const double B[3] = {c.primitiveX(b), c.primitiveY(b), c.primitiveZ(b)};
    p.g = alpha + beta;
    double AB2 = 0.0;
    for (int r = 0; r < 3; ++r) {
        AB2 += (A[r] - B[r]) * (A[r] - B[r]);
        p.P[r] = (alpha * A[r] + beta * B[r]) / p.g;
        p.PA[r] = p.P[r] - A[r];
        p.PB[r] = p.P[r] - B[r];
    }
    const double K = std::exp(-alpha * beta / p.g * AB2);
    p.prefactor = c.primitiveCoefficient(a) * c.primitiveCoefficient(b) * 2.0 * std::numbers::pi / p.g * K;
    return p;
}

// The density element of two grouped orbitals, taken at their building numbers.
double densityOf(int I, int J) { return ESPF.espDensity(INDX.orbitalsByType(I), INDX.orbitalsByType(J)); }

// The pairs of s orbital I: its primitives against every primitive from its own first one to the
// end of the px block (s orbitals J >= I, and the p sets through their px primitives).
void sStagePairs(int I, int nSOrbitals, int NS, int pxEnd, int nPx, int NG) {
    const EspcRecord& c = ESPC;
    XRecord& x = XWORK;
    const int nP = nPx / NG;  // p orbital sets
    x.ssCount = x.spCount = 0;
    for (int a = (I - 1) * NG + 1; a <= I * NG; ++a)
        for (int b = (I - 1) * NG + 1; b <= pxEnd; ++b) {
            const PairGeometry p = pairGeometry(c, a, b);
            if (b <= NS) {
                const int J = (b - 1) / NG + 1;
                const int s = ++x.ssCount;
                x.ssG(s) = p.g;
                x.ssPx(s) = p.P[0];
                x.ssPy(s) = p.P[1];
                x.ssPz(s) = p.P[2];
                x.ssWeight(s) = p.prefactor * (J == I ? 1.0 : 2.0) * densityOf(I, J);
            } else {
                const int v = (b - NS - 1) / NG + 1;
                const double w[3] = {2.0 * p.prefactor * densityOf(I, nSOrbitals + v),
                                     2.0 * p.prefactor * densityOf(I, nSOrbitals + nP + v),
                                     2.0 * p.prefactor * densityOf(I, nSOrbitals + 2 * nP + v)};
                const int s = ++x.spCount;
                x.spG(s) = p.g;
                x.spPx(s) = p.P[0];
                x.spPy(s) = p.P[1];
                x.spPz(s) = p.P[2];
                x.spWeight0(s) = w[0] * p.PB[0] + w[1] * p.PB[1] + w[2] * p.PB[2];
                x.spWx(s) = w[0];
                x.spWy(s) = w[1];
                x.spWz(s) = w[2];
            }
        }
}

// Adds the pairs of X to the electronic potential of points from..to.
void addSStage(int from, int to) {
    const EspcRecord& c = ESPC;
    const XRecord& x = XWORK;
    EspwrkRecord& w = ESPWRK;
    for (int k = from; k <= to; ++k) {
        const double Cx = points.x(k), Cy = points.y(k), Cz = points.z(k);
        double sum = 0.0;
        for (int s = 1; s <= x.ssCount; ++s) {
            const double dx = x.ssPx(s) - Cx, dy = x.ssPy(s) - Cy, dz = x.ssPz(s) - Cz;
            const double T = x.ssG(s) * (dx * dx + dy * dy + dz * dz);
            sum += x.ssWeight(s) * kernelBoys(c, 0, T);
        }
        for (int s = 1; s <= x.spCount; ++s) {
            const double dx = x.spPx(s) - Cx, dy = x.spPy(s) - Cy, dz = x.spPz(s) - Cz;
            const double T = x.spG(s) * (dx * dx + dy * dy + dz * dz);
            sum += x.spWeight0(s) * kernelBoys(c, 0, T) -
                   (x.spWx(s) * dx + x.spWy(s) * dy + x.spWz(s) * dz) * kernelBoys(c, 1, T);
        }
        w.electronicPotential(k) += sum;
    }
}

// Every pair a <= b of px-block primitives, standing for the nine axis combinations of their p
// sets; a pair of two different primitives counts twice (the pair and its mirror).
void pStagePairs(int nSOrbitals, int NS, int nPx, int NG) {
    const EspcRecord& c = ESPC;
    FpRecord& fp = FP;
    const int nP = nPx / NG;
    fp.ppCount = 0;
    for (int ta = 1; ta <= nPx; ++ta)
        for (int tb = ta; tb <= nPx; ++tb) {
            const int a = NS + ta, b = NS + tb;
            const int u = (ta - 1) / NG + 1, v = (tb - 1) / NG + 1;
            const PairGeometry p = pairGeometry(c, a, b);
            const double weight = (ta == tb ? 1.0 : 2.0) * p.prefactor;
            double W[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) W[i][j] = weight * densityOf(nSOrbitals + i * nP + u, nSOrbitals + j * nP + v);
            const double trace = W[0][0] + W[1][1] + W[2][2];
            double WPB[3], WtPA[3], PAWPB = 0.0;
            for (int i = 0; i < 3; ++i) {
                WPB[i] = W[i][0] * p.PB[0] + W[i][1] * p.PB[1] + W[i][2] * p.PB[2];
                WtPA[i] = W[0][i] * p.PA[0] + W[1][i] * p.PA[1] + W[2][i] * p.PA[2];
                PAWPB += p.PA[i] * WPB[i];
            }
            const int s = ++fp.ppCount;
            fp.g(s) = p.g;
            fp.Px(s) = p.P[0];
            fp.Py(s) = p.P[1];
            fp.Pz(s) = p.P[2];
            fp.weight0(s) = PAWPB + trace / (2.0 * p.g);
            fp.weight1(s) = trace / (2.0 * p.g);
            fp.qx(s) = WtPA[0] + WPB[0];
            fp.qy(s) = WtPA[1] + WPB[1];
            fp.qz(s) = WtPA[2] + WPB[2];
            fp.wxx(s) = W[0][0];
            fp.wyy(s) = W[1][1];
            fp.wzz(s) = W[2][2];
            fp.wxy(s) = W[0][1] + W[1][0];
            fp.wxz(s) = W[0][2] + W[2][0];
            fp.wyz(s) = W[1][2] + W[2][1];
        }
}

void addPStage(int from, int to) {
    const EspcRecord& c = ESPC;
    const FpRecord& fp = FP;
    EspwrkRecord& w = ESPWRK;
    for (int k = from; k <= to; ++k) {
        const double Cx = points.x(k), Cy = points.y(k), Cz = points.z(k);
        double sum = 0.0;
        for (int s = 1; s <= fp.ppCount; ++s) {
            const double dx = fp.Px(s) - Cx, dy = fp.Py(s) - Cy, dz = fp.Pz(s) - Cz;
            const double T = fp.g(s) * (dx * dx + dy * dy + dz * dz);
            const double quadratic = fp.wxx(s) * dx * dx + fp.wyy(s) * dy * dy + fp.wzz(s) * dz * dz +
                                     fp.wxy(s) * dx * dy + fp.wxz(s) * dx * dz + fp.wyz(s) * dy * dz;
            sum += fp.weight0(s) * kernelBoys(c, 0, T) -
                   (fp.qx(s) * dx + fp.qy(s) * dy + fp.qz(s) * dz + fp.weight1(s)) * kernelBoys(c, 1, T) +
                   quadratic * kernelBoys(c, 2, T);
        }
        w.electronicPotential(k) += sum;
    }
}

[[noreturn]] void dumpDoesNotFit(const std::string& why) {
    stopWithLines({"", " THE DUMP FILE " + std::string(ESP_DUMP_NAME) + " DOES NOT FIT THIS ELECTROSTATIC POTENTIAL",
                   " CALCULATION (\"ESPRST\"): " + why});
}

// The header of the dump, checked against this calculation, and with readPotentials the
// potentials into electronicPotential. A dump that is missing or does not fit stops the run.
DumpHeader readDump(int nPoints, int nSOrbitals, bool readPotentials) {
    RecordFile file;
    if (!file.open(ESP_DUMP_NAME, OpenMode::ReadExisting))
        stopWithLines({"", " THE RESTART OF THE ELECTROSTATIC POTENTIAL (\"ESPRST\") NEEDS THE DUMP FILE " +
                               std::string(ESP_DUMP_NAME),
                       " " + file.error()});
    Record record;
    DumpHeader h;
    if (file.read(record) != ReadStatus::Ok || record.size() != sizeof(DumpHeader) || !record.get(h.stage) ||
        !record.get(h.pointsDone) || !record.get(h.pointCount) || !record.get(h.sOrbitalCount))
        dumpDoesNotFit("ITS FIRST RECORD IS NOT A DUMP HEADER");
    if (h.pointCount != nPoints || h.sOrbitalCount != nSOrbitals)
        dumpDoesNotFit("IT HOLDS" + I(h.pointCount, 7) + " POINTS AND" + I(h.sOrbitalCount, 4) + " S ORBITALS, NOT" +
                       I(nPoints, 7) + " AND" + I(nSOrbitals, 4));
    const bool sStage = h.stage >= 0 && h.stage <= nSOrbitals && h.pointsDone == 0;
    const bool pStage = h.stage == 2 * nSOrbitals && h.pointsDone >= 0 && h.pointsDone <= nPoints;
    if (!sStage && !pStage)
        dumpDoesNotFit("STAGE" + I(h.stage, 6) + " WITH" + I(h.pointsDone, 7) + " POINTS DONE IS OUT OF RANGE");
    if (!readPotentials) return h;
    EspwrkRecord& w = ESPWRK;
    for (int k = 1; k <= nPoints; ++k) {
        double value = 0.0;
        if (file.read(record) != ReadStatus::Ok || record.size() != sizeof value || !record.get(value))
            dumpDoesNotFit("IT HOLDS FEWER POTENTIALS THAN POINTS");
        w.electronicPotential(k) = value;
    }
    return h;
}

void writeDump(const DumpHeader& header, int nPoints) {
    const EspwrkRecord& w = ESPWRK;
    RecordFile file;
    if (!file.open(ESP_DUMP_NAME, OpenMode::Replace))
        stopWithLines({"", " THE DUMP FILE " + std::string(ESP_DUMP_NAME) + " CANNOT BE WRITTEN", " " + file.error()});
    Record record;
    record.put(header.stage).put(header.pointsDone).put(header.pointCount).put(header.sOrbitalCount);
    file.write(record, false);
    for (int k = 1; k <= nPoints; ++k) {
        record.clear();
        record.put(w.electronicPotential(k));
        file.write(record, false);
    }
    file.close();
}

}  // namespace

}  // namespace quorb
