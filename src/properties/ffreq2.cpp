// FFREQ2 and FFREQ1: the two-electron response of a perturbed density, as full matrices.
// The perturbed density of a field at a non-zero frequency is not symmetric, so both take
// F(mu, nu) = sum over (lambda, sigma) of D(lambda, sigma) [(mu nu|lambda sigma) - 1/2 (mu lambda|nu sigma)]
// term by term with the density's own index order; for a symmetric density they give the
// two-electron part of the SCF's Fock matrix (FOCK2 + FOCK1) exactly, d orbitals and MINDO/3
// included.
// Writes no record. Reads MOLKST, MOLMEC, TWOELE.
#include "common/molecule.hpp"
#include "properties/response.hpp"

namespace quorb {

namespace {

void mindoPairs(MatView F, ConstMatView D, ConstVecView W, int atomCount, ConstIntView first,
                ConstIntView last);

}  // namespace

void FFREQ2(MatView F, ConstMatView D, ConstVecView W, int atomCount, ConstIntView first,
            ConstIntView lastSp, ConstIntView last, int N) {
    (void)N;
    if (MOLMEC.methodCode == METHOD_MINDO3) {
        mindoPairs(F, D, W, atomCount, first, last);
        return;
    }
    // NDDO: the pairs' s-p blocks in the order of the core Hamiltonian's list; d orbitals take
    // no two-centre part, and a pair with an atom without orbitals stores nothing.
    int position = 0;
    for (int A = 2; A <= atomCount; ++A) {
        if (lastSp(A) < first(A)) continue;
        for (int B = 1; B < A; ++B) {
            if (lastSp(B) < first(B)) continue;
            for (int m = first(A); m <= lastSp(A); ++m)
                for (int n = first(A); n <= m; ++n)
                    for (int l = first(B); l <= lastSp(B); ++l)
                        for (int s = first(B); s <= l; ++s) {
                            const double w = W(++position);
                            const double f = w * (l == s ? 0.5 : 1.0) * (m == n ? 0.5 : 1.0);
                            const double g = 0.5 * f;
                            // Coulomb
                            const double onB = f * (D(l, s) + D(s, l));
                            const double onA = f * (D(m, n) + D(n, m));
                            F(m, n) += onB;
                            F(n, m) += onB;
                            F(l, s) += onA;
                            F(s, l) += onA;
                            // Exchange
                            F(m, s) -= g * D(n, l);
                            F(s, m) -= g * D(l, n);
                            F(l, n) -= g * D(s, m);
                            F(n, l) -= g * D(m, s);
                            F(m, l) -= g * D(n, s);
                            F(l, m) -= g * D(s, n);
                            F(n, s) -= g * D(m, l);
                            F(s, n) -= g * D(l, m);
                        }
        }
    }
}

void FFREQ1(MatView F, ConstMatView D, ConstMatView PA, ConstMatView PB, int N) {
    const MolkstRecord& mol = MOLKST;
    const TwoeleRecord& t = TWOELE;
    (void)N;
    for (int ia = 1; ia <= mol.realAtomCount; ++ia) {
        const int IA = mol.firstOrbital(ia), IB = mol.lastSpOrbital(ia), IC = mol.lastOrbital(ia);
        if (IC < IA) continue;  // no orbitals
        const int el = mol.realAtomElement(ia);
        const double GSS = t.GSS(el), GSP = t.GSP(el), GPP = t.GPP(el), GP2 = t.GP2(el);
        const double HSP = t.HSP(el), GSD = t.GSD(el), GPD = t.GPD(el), GDD = t.GDD(el);
        const double hpp = 0.5 * (GPP - GP2);  // (p p'|p p')

        // Populations of the p and d shells.
        double totalPPop = 0.0, alphaPPop = 0.0, dPop = 0.0;
        for (int p = IA + 1; p <= IB; ++p) {
            totalPPop += D(p, p);
            alphaPPop += PA(p, p);
        }
        for (int d = IB + 1; d <= IC; ++d) dPop += D(d, d);

        F(IA, IA) += PB(IA, IA) * GSS + totalPPop * GSP - alphaPPop * HSP + dPop * GSD;
        if (IC == IA) continue;  // s only

        for (int p = IA + 1; p <= IB; ++p) {
            F(p, p) += D(IA, IA) * GSP - PA(IA, IA) * HSP + PB(p, p) * GPP + (totalPPop - D(p, p)) * GP2 -
                       (alphaPPop - PA(p, p)) * hpp + dPop * GPD;
            // (sp|sp) = (sp|ps) = HSP Coulomb; exchange (ss|pp) with PA(s, p), (sp|ps) with PA(p, s)
            const double coulomb = HSP * (D(IA, p) + D(p, IA));
            F(IA, p) += coulomb - GSP * PA(IA, p) - HSP * PA(p, IA);
            F(p, IA) += coulomb - GSP * PA(p, IA) - HSP * PA(IA, p);
            for (int q = IA + 1; q < p; ++q) {
                // (pq|pq) = (pq|qp) = hpp Coulomb; exchange (pp|qq) with PA(p, q), (pq|qp) with PA(q, p)
                const double pq = hpp * (D(p, q) + D(q, p));
                F(p, q) += pq - GP2 * PA(p, q) - hpp * PA(q, p);
                F(q, p) += pq - GP2 * PA(q, p) - hpp * PA(p, q);
            }
        }
        // The d shell: Coulomb terms with the s, p and d populations and its own exchange only.
        for (int d = IB + 1; d <= IC; ++d)
            F(d, d) += D(IA, IA) * GSD + totalPPop * GPD + (dPop - PA(d, d)) * GDD;
    }
}

namespace {

// MINDO/3: one value g per pair of atoms, every pair in the list; (mm|ll) = g for every orbital
// m of A and l of B, all other two-centre integrals zero.
void mindoPairs(MatView F, ConstMatView D, ConstVecView W, int atomCount, ConstIntView first,
                ConstIntView last) {
    int position = 0;
    for (int A = 2; A <= atomCount; ++A) {
        double populationA = 0.0;
        for (int m = first(A); m <= last(A); ++m) populationA += D(m, m);
        for (int B = 1; B < A; ++B) {
            const double g = W(++position);
            double populationB = 0.0;
            for (int l = first(B); l <= last(B); ++l) populationB += D(l, l);
            for (int m = first(A); m <= last(A); ++m) F(m, m) += g * populationB;
            for (int l = first(B); l <= last(B); ++l) F(l, l) += g * populationA;
            for (int m = first(A); m <= last(A); ++m)
                for (int l = first(B); l <= last(B); ++l) {
                    F(m, l) -= 0.5 * g * D(m, l);
                    F(l, m) -= 0.5 * g * D(l, m);
                }
        }
    }
}

}  // namespace

}  // namespace quorb
