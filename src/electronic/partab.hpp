// The parameter tables of the four methods as initial data: orbital counts per element, the MNDO,
// AM1 and PM3 sets, their Gaussian core-core terms, the MINDO/3 element and pair tables, the
// reference lines of every element and method, and the external field. The core charges are the
// shared CORE table of src/common/coretable.hpp.
#pragma once

#include "common/arrays.hpp"
#include "common/limits.hpp"
#include "common/molecule.hpp"
#include "common/text.hpp"

namespace quorb {

constexpr int METHOD_PARAMETER_ARRAYS = 22;  // arrays of a method set
constexpr int MAX_GAUSSIAN_TERMS = 10;       // Gaussian core-core terms per element
constexpr int MINDO3_ELEMENT_LIMIT = 17;     // MINDO/3 covers atomic numbers 1..17
constexpr int MINDO3_PAIR_COUNT = MINDO3_ELEMENT_LIMIT * (MINDO3_ELEMENT_LIMIT + 1) / 2;  // 153
constexpr int REFERENCE_LENGTH = 80;
constexpr int REFERENCE_COLUMNS = 4;  // 1 MNDO, 2 MINDO/3, 3 AM1, 4 PM3

// The arrays of a method set, by position.
namespace setArray {
constexpr int USS = 1, UPP = 2, UDD = 3;
constexpr int ZS = 4, ZP = 5, ZD = 6;
constexpr int BETAS = 7, BETAP = 8, BETAD = 9;
constexpr int ALP = 10;
constexpr int EISOL = 11;
constexpr int DD = 12, QQ = 13, AM = 14, AD = 15, AQ = 16;
constexpr int GSS = 17, GSP = 18, GPP = 19, GP2 = 20, HSP = 21;
constexpr int POLVOL = 22;
}  // namespace setArray

// Number of basis orbitals of each element: 0, 1 (s), 2, 4 (s, p), 8 or 9 (s, p, d). The
// user-parameter code writes it ("ORB").
struct NatorbRecord {
    Vec<int, ELEMENT_TABLE_SIZE> orbitalCount;
};
extern NatorbRecord NATORB;

// A method set: value(element, array), element fastest; eV, bohr^-1, Angstrom^-1 or atomic units
// as each array has them.
struct MethodSetRecord {
    Mat<double, ELEMENT_TABLE_SIZE, METHOD_PARAMETER_ARRAYS> value;
};
// The MNDO set is also the store of user parameters and of the multipole terms derived from them.
extern MethodSetRecord MNDO;
extern const MethodSetRecord AM1BLO;
extern const MethodSetRecord PM3;

// Gaussian core-core terms of AM1 and PM3, in the layout of IDEAS.
extern const IdeasRecord IDEAA;
extern const IdeasRecord IDEAP;

// MINDO/3 per-element tables (entries 1..17 used, 18 spare).
struct Onele3Record {
    Vec<double, MINDO3_ELEMENT_LIMIT + 1> USS, UPP;  // eV
};
extern const Onele3Record ONELE3;
struct Expon3Record {
    Vec<double, MINDO3_ELEMENT_LIMIT + 1> ZS, ZP;  // bohr^-1
};
extern const Expon3Record EXPON3;
struct Atomi3Record {
    Vec<double, MINDO3_ELEMENT_LIMIT + 1> EISOL;     // eV
    Vec<double, MINDO3_ELEMENT_LIMIT + 1> atomHeat;  // kcal/mol
};
extern const Atomi3Record ATOMI3;
struct Twoel3Record {
    ElementTable oneCentreRepulsion;  // eV
};
extern const Twoel3Record TWOEL3;

// MINDO/3 pair tables, pair (i, j) with 17 >= i >= j at packedIndex(i, j). The pairs P-O, P-F and
// Cl-N hold 0: their values are not in this program (see mindo3PairMissing).
struct Beta3Record {
    Vec<double, MINDO3_PAIR_COUNT> pairBeta;  // dimensionless
};
extern const Beta3Record BETA3;
struct Alpha3Record {
    Vec<double, MINDO3_PAIR_COUNT> pairAlpha;  // Angstrom^-1; for N-H and O-H a factor of exp(-R)
};
extern const Alpha3Record ALPHA3;

// True for a MINDO/3 element pair whose published parameters this program lacks.
bool mindo3PairMissing(int el1, int el2);

// Valence-state ionisation potentials of the MINDO/3 resonance integrals, eV.
struct VsipsRecord {
    ElementTable ionizationS, ionizationP, ionizationD;
};
extern const VsipsRecord VSIPS;

// Reference line of every element and method: (element, column); a line that begins with a blank
// means the method has parameters, a line of NUL characters that it has none.
struct RefsRecord {
    Mat<FixedText<REFERENCE_LENGTH>, ELEMENT_TABLE_SIZE, REFERENCE_COLUMNS> referenceText;
};
extern RefsRecord REFS;

// Uniform external electric field, set per job by the core Hamiltonian.
struct FieldRecord {
    Vec<double, 3> electricField;
};
extern FieldRecord FIELD;

// ---- Routines of the parameter code ----
/// type     in: parameter type 1..25 of the external file (USS .. ORB)
/// element  in: 1..107;  value in: eV, bohr^-1, Angstrom^-1 or an orbital count, as the type has
/// term     in: Gaussian term 1..10 for the types FN1, FN2, FN3, else 0
void UPDATE(int type, int element, double value, int term);
/// Recomputes EISOL, DD, QQ, AM, AD, AQ of every element from the working records; with " DEP "
/// prints all parameters as data lines.
void CALPAR();
/// Prints the reference line of every element present; stops when one has no parameters for the
/// method, or when AM1 is mixed with MNDO parameters without "PARASOK".
void REFER();

// True once loadInitialTables (electronic.hpp) has given the writable tables their data.
bool initialTablesLoaded();
// Empties the run-wide list of user parameters (start of the run).
void clearUserParameterList();

}  // namespace quorb
