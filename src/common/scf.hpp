// Records of the electronic structure that other subsystems read: core Hamiltonian, two-electron
// lists, core-core repulsion, densities, orbitals, Fock matrices, SCF count, electronic energy,
// gradient, element types, SCF switches, and the scratch records shared in turn.
#pragma once

#include <cstdint>

#include "arrays.hpp"
#include "limits.hpp"

namespace quorb {

struct HmatrxRecord {
    Vec<double, MAX_PACKED> coreHamiltonian;  // packed, eV
};
inline HmatrxRecord HMATRX{};

struct WmatrxRecord {
    Vec<double, MAX_TWO_ELECTRON_INTEGRALS> twoElectronIntegrals;
    Vec<double, MAX_TWO_ELECTRON_INTEGRALS> exchangeIntegrals;  // polymers: nearest-image values
};
inline WmatrxRecord WMATRX{};

struct EnuclrRecord {
    double coreRepulsion = 0.0;  // eV
};
inline EnuclrRecord ENUCLR{};

struct DenstyRecord {
    Vec<double, MAX_PACKED> totalDensity, alphaDensity, betaDensity;
};
inline DenstyRecord DENSTY{};

struct VectorRecord {
    // Coefficients are stored column by column with leading dimension n, the orbital count of the
    // molecule: reach them only through alphaVectors(n) and betaVectors(n).
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> alphaCoefficients;
    Vec<double, MAX_ORBITALS> alphaEnergies;
    Vec<double, MAX_ORBITALS * MAX_ORBITALS> betaCoefficients;
    Vec<double, MAX_ORBITALS> betaEnergies;
    /// n  in: the orbital count; the view has leading dimension n and n columns
    MatView alphaVectors(int n) { return MatView(alphaCoefficients.data, n, n); }
    MatView betaVectors(int n) { return MatView(betaCoefficients.data, n, n); }
    ConstMatView alphaVectors(int n) const { return ConstMatView(alphaCoefficients.data, n, n); }
    ConstMatView betaVectors(int n) const { return ConstMatView(betaCoefficients.data, n, n); }
};
inline VectorRecord VECTOR{};

struct FokmatRecord {
    Vec<double, MAX_PACKED> alphaFock, betaFock;
};
inline FokmatRecord FOKMAT{};

struct NumscfRecord {
    int scfCount = 0;
    // Serial number of the latest SCF of the process (never reset): tells the orbitals of one SCF
    // from those of another.
    std::uint64_t scfSerial = 0;
};
inline NumscfRecord NUMSCF{};

struct PreciRecord {
    double scfCriterion = 0.0;  // kcal/mol: the energy criterion of the current SCF
};
inline PreciRecord PRECI{};

struct ElectRecord {
    double electronicEnergy = 0.0;  // eV
};
inline ElectRecord ELECT{};

struct GradntRecord {
    Vec<double, MAX_VARIABLES> gradient;  // kcal/mol per Angstrom or radian
    double gradientNorm = 0.0;
};
inline GradntRecord GRADNT{};

constexpr int MAX_ELEMENT_TYPES = 30;

struct NatypeRecord {
    Vec<int, ELEMENT_TABLE_SIZE> typeOfElement;
    Vec<int, MAX_ELEMENT_TYPES> elementOfType;
    int typeCount = 0;
};
inline NatypeRecord NATYPE{};

struct ScftypRecord {
    double lowestHeat = 0.0;  // kcal/mol, 0 = none yet
    bool rapidScfExit = false;
};
inline ScftypRecord SCFTYP{};

// Scratch records: nothing in them outlives the routine that wrote it unless its owner says so.
// Name every block where it is used (PackedView previousDensity = WORK3.block(1)).
struct ScrachRecord {
    static constexpr int SIZE = MAX_VARIABLES * MAX_VARIABLES;
    Vec<double, SIZE> scratchArea;
    VecView view() { return VecView(scratchArea.data, SIZE); }
};
inline ScrachRecord SCRACH{};

struct Work1Record {
    static constexpr int ARRAY = 2 * MAX_PACKED;  // 22650
    Vec<double, 8 * ARRAY> workArea1;
    VecView array(int k) { return VecView(workArea1.data + (k - 1) * ARRAY, ARRAY); }  // k = 1..8
};
inline Work1Record WORK1{};

struct Work2Record {
    static constexpr int SIZE = 4 * MAX_PACKED;
    Vec<double, SIZE> workArea2;
    VecView view() { return VecView(workArea2.data, SIZE); }
};
inline Work2Record WORK2{};

struct Work3Record {
    static constexpr int BLOCK = MAX_PACKED;
    Vec<double, 4 * BLOCK> workArea3;                // 45300 doubles
    VecView block(int k) { return VecView(workArea3.data + (k - 1) * BLOCK, BLOCK); }  // k = 1..4
    VecView view() { return VecView(workArea3.data, 4 * BLOCK); }
    // The SCF (scfSerial of NUMSCF) whose C.I. left its half-transformed integrals here, for the
    // relaxed gradient; 0 once another user (the Jacobian of the gradient) has filled the store.
    std::uint64_t halfIntegralsOfScf = 0;
};
inline Work3Record WORK3{};

}  // namespace quorb
