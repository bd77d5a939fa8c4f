// Geometry routines every subsystem calls: readers, conversions between internal and Cartesian
// coordinates, symmetry relations, writers and the polymer builder.
#pragma once

#include <string_view>

#include "common/arrays.hpp"
#include "common/limits.hpp"
#include "common/text.hpp"

namespace quorb {

// ---- Geometry ----
/// geometry     in/out: input coordinates (3 x MAX_ATOMS); changed only by the saddle pull
/// coordinates  out: Cartesian coordinates of the real atoms (3 x MAX_ATOMS), Angstrom
void GMETRY(MatView geometry, MatView coordinates);
/// The internal-coordinate positions GMETRY placed last, with the geometry they came from. Each
/// position depends only on the geometry of its own and earlier atoms, so a following build whose
/// geometry agrees bit for bit on the leading atoms takes their positions from here and places
/// only the rest (an atom whose own three values are unchanged keeps its place in its partners'
/// frame). For a series of geometries of one molecule (the same partners and elements):
/// start it empty (placed = 0) and drop it when the series ends.
struct GeometryReuse {
    Mat<double, 3, MAX_ATOMS> geometry, positions;
    Mat<double, 3, MAX_ATOMS> local;  // each atom's place in the frame of its partners
    int placed = 0;
};
/// GMETRY, reusing and renewing the positions kept in reuse.
void GMETRY(MatView geometry, MatView coordinates, GeometryReuse& reuse);
void SYMTRY();
/// 1 listing form on the listing; other values deck form on unit |mode|, with the text lines
/// when positive.
void GEOUT(int mode);
void GEOUTG(int unit);
/// Angle at atom j between i and k, radians.
void BANGLE(ConstMatView xyz, int i, int j, int k, double& angle);
/// Dihedral of atom i about j-k relative to l, radians in [0, 2 pi).
void DIHED(ConstMatView xyz, int i, int j, int k, int l, double& angle);
/// Signed angle from the plane vector (a1, a2) to (b1, b2), radians; the four arguments are
/// normalised in place (DESTROYED).
void DANG(double& a1, double& a2, double& b1, double& b2, double& angle);
/// Cartesian to internal coordinates, choosing or keeping the connectivity.
/// xyz              in: Cartesian coordinates (3 x atoms), Angstrom
/// bondPartner(2)   in: -2 keep the given partners; -1 keep them when this job built them with -1;
///                  any other value: build new partners (all three arrays out)
/// angleFactor      in: multiplies every angle and dihedral (1 radians, 180/pi degrees)
/// internal         out: bond length, angle, dihedral per atom (3 x atoms)
/// Sets GEOOK.nearLinearAllowed to 99.
void XYZINT(ConstMatView xyz, int atomCount, IntView bondPartner, IntView anglePartner,
            IntView dihedralPartner, double angleFactor, MatView internal);
/// Internal coordinates for the given partners (in; a dihedral partner within 15 degrees of the
/// bond axis is replaced, out); other arguments as XYZINT.
void XYZGEO(ConstMatView xyz, int atomCount, IntView bondPartner, IntView anglePartner,
            IntView dihedralPartner, double angleFactor, MatView internal);

// ---- Symmetry relations ----
/// Reads the relation lines from the deck copy into GEOSYM (replacing all) and echoes them.
void GETSYM();
/// value         out: the new value of the dependent atom's coordinate (Angstrom or radians)
/// coordinate    out: 1 bond length, 2 angle, 3 dihedral
/// function      in: relation function 1..18 (others stop the run)
/// referenceAtom in: the atom whose coordinates are the source (1..columns of geometry)
/// geometry      in: internal coordinates (3 x atoms)
void HADDON(double& value, int& coordinate, int function, int referenceAtom, ConstMatView geometry);
/// Function 18: the factor after "DEPVAR" (read once per job) times the reference bond length;
/// coordinate is always 1.
void DEPVAR(ConstMatView geometry, int referenceAtom, double& value, int& coordinate);

// ---- Geometry writers ----
/// The variable name of the Gaussian form: the letter, then the digits of each non-zero atom
/// number (r21, a312, d4312), blank-padded to 12.
void XXX(char type, int i, int j, int k, int l, FixedText<12>& name);

// ---- Geometry readers and polymer builder ----
using IntMatView = BasicMatView<int>;
/// Reads the geometry block (internal or Cartesian form) from the channel unitNumber.
/// unitNumber            in: channel to read (the job reader passes DECK_UNIT)
/// atomElement           out: element index per atom (MAX_ATOMS)
/// geometry              out: values as read, Angstrom and degrees; Cartesian input comes back
///                       as internal coordinates in degrees (3 x MAX_ATOMS)
/// bondPartner, anglePartner, dihedralPartner  out: partners per atom (MAX_ATOMS)
/// optimisationFlags     out: flag after each value, 1 optimise, -1 reaction coordinate (3 x MAX_ATOMS)
/// defaultMass           in: default mass per element (ISTOPE.atomicMass)
/// atomCount             out: atoms read; 0 for an empty block; -1 when the block is in the
///                       Gaussian form and must be read again with GETGEG
/// internalCoordinates   out: true for internal, false for Cartesian input
/// Also writes ATOMTX, ATMASS, SIMBOL (all "---") and PATH.pathValues with "VELO".
void GETGEO(int unitNumber, IntView atomElement, MatView geometry, IntView bondPartner,
            IntView anglePartner, IntView dihedralPartner, IntMatView optimisationFlags,
            ConstVecView defaultMass, int& atomCount, bool& internalCoordinates);
/// Reads a geometry block in the Gaussian Z-matrix form with symbolic variables, followed by
/// the block of symbol values. Arguments as GETGEO without the flags; geometry in Angstrom and
/// degrees; internalCoordinates is always true. Also writes GEOVAR (values in radians, atom
/// order), GEOSYM (functions 1, 2, 3, 14), SIMBOL, ATOMTX and ATMASS.
void GETGEG(int unitNumber, IntView atomElement, MatView geometry, IntView bondPartner,
            IntView anglePartner, IntView dihedralPartner, ConstVecView defaultMass,
            int& atomCount, bool& internalCoordinates);
/// One value word of a Gaussian-form atom line.
/// text            in: from the word's start to the end of the line
/// value           out: the number read, or -999.0 for a symbol
/// coordinateText  out: the symbol (up to its first blank, at most 12 characters), blank for a number
void GETVAL(std::string_view text, double& value, FixedText<12>& coordinateText);
/// Expands the polymer unit cell to the number of mers after " MERS".
/// coordinates  out: work array (3 x MAX_ATOMS), Cartesian coordinates of every atom of the
///              expanded cell, dummy atoms and the translation vector included
void MAKPOL(MatView coordinates);

}  // namespace quorb
