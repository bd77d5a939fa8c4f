// The molecule constants, orbital data, method code and atomisation heat of the current job, and
// the working parameter records of the running method (per element, indexed by atomic number).
#pragma once

#include "arrays.hpp"
#include "job.hpp"
#include "limits.hpp"

namespace quorb {

struct MolkstRecord {
    int realAtomCount = 0;
    Vec<int, MAX_ATOMS> realAtomElement;
    Vec<int, MAX_ATOMS> firstOrbital;
    Vec<int, MAX_ATOMS> lastSpOrbital;
    Vec<int, MAX_ATOMS> lastOrbital;
    int systemOrbitalCount = 0;
    int electronCount = 0;
    int alphaElectronCount = 0;            // UHF only
    int betaElectronCount = 0;             // UHF only
    int doublyOccupiedLevels = 0;          // RHF only
    int filledPlusPartlyFilledLevels = 0;  // RHF only
    double partlyFilledOccupancy = 0.0;    // electrons per partly filled level; 1.0 in UHF
    // Marked by the full set-up (MOLDAT) that filled this record; the deck-form geometry prints
    // net charges only when that set-up ran in the current job.
    JobMark setupInJob;
};
inline MolkstRecord MOLKST{};

struct MolorbRecord {
    Vec<double, MAX_ORBITALS> orbitalOneCentreEnergy;  // eV
    Vec<double, MAX_ORBITALS> initialOrbitalDensity;
};
inline MolorbRecord MOLORB{};

struct MolmecRecord {
    Vec<double, 4> peptideTorsionConstant;  // kcal/mol, by methodCode
    Mat<int, 4, 20> peptideLink;            // four real atoms per torsion entry
    int peptideLinkCount = 0;
    int methodCode = 1;                     // 1 MNDO, 2 AM1, 3 PM3, 4 MINDO/3
};
inline MolmecRecord MOLMEC{};

constexpr int METHOD_MNDO = 1;
constexpr int METHOD_AM1 = 2;
constexpr int METHOD_PM3 = 3;
constexpr int METHOD_MINDO3 = 4;

struct AtheatRecord {
    double atomisationHeat = 0.0;  // kcal/mol
};
inline AtheatRecord ATHEAT{};

using ElementTable = Vec<double, ELEMENT_TABLE_SIZE>;

struct OnelecRecord {
    ElementTable USS, UPP, UDD;
};
inline OnelecRecord ONELEC{};

struct ExpontRecord {
    ElementTable ZS, ZP, ZD;
};
inline ExpontRecord EXPONT{};

struct BetasRecord {
    ElementTable BETAS, BETAP, BETAD;
};
inline BetasRecord BETAS{};

struct AlphaRecord {
    ElementTable ALP;
};
inline AlphaRecord ALPHA{};

// ATOMIC and TWOELE start from initial tables of the parameter code (see its loader).
struct AtomicRecord {
    ElementTable EISOL, atomHeat;
};
inline AtomicRecord ATOMIC{};

struct TwoeleRecord {
    ElementTable GSS, GSP, GPP, GP2, HSP, GSD, GPD, GDD;
};
inline TwoeleRecord TWOELE{};

struct MultipRecord {
    ElementTable DD, QQ, AM, AD, AQ;
};
inline MultipRecord MULTIP{};

struct PolvolRecord {
    ElementTable polarizabilityVolume;
};
inline PolvolRecord POLVOL{};

// Gaussian core-core terms: (element, term), element fastest.
struct IdeasRecord {
    Mat<double, ELEMENT_TABLE_SIZE, 10> FN1, FN2, FN3;
};
inline IdeasRecord IDEAS{};

}  // namespace quorb
