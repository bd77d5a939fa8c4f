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

// Orbital products of an atom in list order, (s,s), (px,s), (px,px), (py,s), ... (pz,pz): local
// orbitals 1..4; and the product of two local orbitals in either order.
constexpr int productRow[11] = {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4};
constexpr int productCol[11] = {0, 1, 1, 2, 1, 2, 3, 1, 2, 3, 4};
constexpr int productOf[5][5] = {
    {0, 0, 0, 0, 0}, {0, 1, 2, 4, 7}, {0, 2, 3, 5, 8}, {0, 4, 5, 6, 9}, {0, 7, 8, 9, 10}};

int pairResponse(MatView F, ConstMatView D, const double* w, int fA, int nA, int fB, int nB);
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
    int position = 1;
    for (int A = 2; A <= atomCount; ++A) {
        if (lastSp(A) < first(A)) continue;
        for (int B = 1; B < A; ++B) {
            if (lastSp(B) < first(B)) continue;
            position += pairResponse(F, D, W.ptr() + (position - 1), first(A), lastSp(A) - first(A) + 1, first(B),
                                     lastSp(B) - first(B) + 1);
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

// One pair of atoms A (first orbital fA, nA = 1 or 4 s-p orbitals) and B, whose integrals
// (mn|ls) stand at w with the products of A outer; returns their number. Coulomb: each product
// of one atom gains the integrals times the other atom's product densities D(l, s) + D(s, l).
// Exchange: F(m, l) -= 1/2 sum (mn|ls) D(n, s) and F(l, m) -= 1/2 sum (mn|ls) D(s, n), m, n on
// A and l, s on B.
int pairResponse(MatView F, ConstMatView D, const double* w, int fA, int nA, int fB, int nB) {
    const int productsA = nA == 4 ? 10 : 1, productsB = nB == 4 ? 10 : 1;
    double densityA[11], densityB[11];
    for (int p = 1; p <= productsA; ++p) {
        const int m = fA + productRow[p] - 1, n = fA + productCol[p] - 1;
        densityA[p] = m == n ? D(m, m) : D(m, n) + D(n, m);
    }
    for (int p = 1; p <= productsB; ++p) {
        const int l = fB + productRow[p] - 1, s = fB + productCol[p] - 1;
        densityB[p] = l == s ? D(l, l) : D(l, s) + D(s, l);
    }
    for (int pA = 1; pA <= productsA; ++pA) {
        const double* row = w + (pA - 1) * productsB;
        double onA = 0.0;
        for (int pB = 1; pB <= productsB; ++pB) onA += row[pB - 1] * densityB[pB];
        const int m = fA + productRow[pA] - 1, n = fA + productCol[pA] - 1;
        F(m, n) += onA;
        if (m != n) F(n, m) += onA;
    }
    for (int pB = 1; pB <= productsB; ++pB) {
        double onB = 0.0;
        for (int pA = 1; pA <= productsA; ++pA) onB += w[(pA - 1) * productsB + pB - 1] * densityA[pA];
        const int l = fB + productRow[pB] - 1, s = fB + productCol[pB] - 1;
        F(l, s) += onB;
        if (l != s) F(s, l) += onB;
    }
    // Exchange, from the two off-diagonal blocks of D.
    double AB[4][4], BA[4][4];
    for (int n = 0; n < nA; ++n)
        for (int s = 0; s < nB; ++s) {
            AB[n][s] = D(fA + n, fB + s);
            BA[s][n] = D(fB + s, fA + n);
        }
    for (int m = 1; m <= nA; ++m)
        for (int l = 1; l <= nB; ++l) {
            double toAB = 0.0, toBA = 0.0;
            for (int n = 1; n <= nA; ++n) {
                const double* row = w + (productOf[m][n] - 1) * productsB;
                for (int s = 1; s <= nB; ++s) {
                    const double x = row[productOf[l][s] - 1];
                    toAB += x * AB[n - 1][s - 1];
                    toBA += x * BA[s - 1][n - 1];
                }
            }
            F(fA + m - 1, fB + l - 1) -= 0.5 * toAB;
            F(fB + l - 1, fA + m - 1) -= 0.5 * toBA;
        }
    return productsA * productsB;
}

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
