// FOCK1: the one-centre two-electron terms of a Fock matrix, atom by atom, from the one-centre
// integrals of the running method. Reads MOLKST, TWOELE. Writes no record.
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"

namespace quorb {

void FOCK1(PackedView F, ConstPackedView PT, ConstPackedView PS, ConstPackedView PO) {
    const MolkstRecord& mol = MOLKST;
    const TwoeleRecord& g = TWOELE;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int s = mol.firstOrbital(ia);
        const int lastSp = mol.lastSpOrbital(ia);
        const int last = mol.lastOrbital(ia);
        if (last < s) continue;  // no orbitals (sparkle)
        const int el = mol.realAtomElement(ia);
        const int ss = packedIndex(s, s);
        if (last == s) {
            F(ss) += PO(ss) * g.GSS(el);
            continue;
        }
        const double GSS = g.GSS(el), GSP = g.GSP(el), GPP = g.GPP(el), GP2 = g.GP2(el);
        const double HSP = g.HSP(el), GSD = g.GSD(el), GPD = g.GPD(el), GDD = g.GDD(el);
        // Choice: the p populations are the sums of the p diagonal elements of PT and of PS;
        // for an atom with d orbitals this leaves the d elements out of both.
        double Pp = 0.0, Sp = 0.0, D = 0.0;
        for (int p = s + 1; p <= lastSp; ++p) {
            Pp += PT(packedIndex(p, p));
            Sp += PS(packedIndex(p, p));
        }
        for (int d = lastSp + 1; d <= last; ++d) D += PT(packedIndex(d, d));

        F(ss) += PO(ss) * GSS + Pp * GSP - Sp * HSP + D * GSD;
        const double hpp = 0.5 * (GPP - GP2);
        for (int p = s + 1; p <= lastSp; ++p) {
            const int pp = packedIndex(p, p);
            double other = 0.0;
            for (int q = s + 1; q <= lastSp; ++q) {
                if (q == p) continue;
                const int qq = packedIndex(q, q);
                other += PT(qq) * GP2 - PS(qq) * hpp;
            }
            F(pp) += PT(ss) * GSP - PS(ss) * HSP + PO(pp) * GPP + D * GPD + other;
            const int sp = packedIndex(p, s);
            F(sp) += 2.0 * PT(sp) * HSP - PS(sp) * (GSP + HSP);
            for (int q = s + 1; q < p; ++q) {
                const int pq = packedIndex(p, q);
                F(pq) += PT(pq) * (GPP - GP2) - PS(pq) * 0.5 * (GPP + GP2);
            }
        }
        for (int d = lastSp + 1; d <= last; ++d) {
            const int dd = packedIndex(d, d);
            F(dd) += PT(ss) * GSD + Pp * GPD + (D - PS(dd)) * GDD;
        }
    }
}

}  // namespace quorb
