// The 22 local two-centre two-electron integrals of an atom pair and its local electron-core
// terms, by the point-charge multipole model (charges of the monopole, dipole and quadrupole
// of each charge distribution separated by DD and QQ, softened by the additive terms AM, AD, AQ),
// and the same expressions differentiated term by term along the distance for the analytic
// derivatives. Writes no record. Reads MULTIP, NATORB, CORE.
//
// Each distinct separation of the sums is formed once, in a table of the pair's kernel arguments;
// the square roots and divisions of the whole table are then taken side by side in lanes (they
// are correctly rounded either way, so every value is that of the plain scalar kernel), and the
// 22 sums are added from the table in the order and with the products they have always had.
#include <cmath>
#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#include <immintrin.h>
#define QUORB_REPP_X86 1
#else
#define QUORB_REPP_X86 0
#endif

#include "common/constants.hpp"
#include "common/coretable.hpp"
#include "common/molecule.hpp"
#include "electronic/electronic.hpp"
#include "electronic/integral_records.hpp"
#include "numeric/lanes.hpp"

namespace quorb {

namespace {

// Repulsion of two unit charges (eV) at axial separation z (bohr), from the sum of the squares
// s2 = z^2 + w^2 + v^2 + rho^2 of the axial and transverse separations and the softening rho,
// and its square root.
struct Repulsion {
    template <class V>
    LANE_BODY static void of(const V& /*z*/, const V& /*s2*/, const V& root, V& t) {
        t = EV_PER_HARTREE / root;
    }
};

// Its derivative with respect to the axial separation (eV per bohr): every axial separation of
// the model is the distance plus a fixed offset, so this is the slope along the distance.
struct RepulsionSlope {
    template <class V>
    LANE_BODY static void of(const V& z, const V& s2, const V& root, V& t) {
        t = -EV_PER_HARTREE * z / (s2 * root);
    }
};

// The distinct kernel arguments of the sums, one slot each, grouped by the pair of charge
// distributions that sets the softening (M monopole, D dipole, Q quadrupole; atom i first). A
// name gives the axial separation as r plus or minus the offsets (p, m), then the transverse ones
// (w, v) where there are any: QD_pDj_w2Qi is (z = r + Dj, w = 2 Qi) with rho = aqi + adj. The
// slots of the atom j alone come first and those of atom i alone follow the monopole pair, so
// that the slots of each kind of pair are one range: s-s [MM], s-sp [MD_pDj, MM],
// sp-s [MM, QM_w2Qi], sp-sp all.
enum Slot : int {
    MD_pDj, MD_mDj,
    MQ_m2Qj, MQ_p2Qj, MQ_r, MQ_w2Qj,
    MM,
    DM_mDi, DM_pDi,
    QM_m2Qi, QM_p2Qi, QM_r, QM_w2Qi,
    DD_pDi_mDj, DD_mDi_pDj, DD_mDi_mDj, DD_pDi_pDj, DD_wDimDj, DD_wDipDj,
    QD_pDj_m2Qi, QD_mDj_p2Qi, QD_pDj_p2Qi, QD_mDj_m2Qi, QD_mDj, QD_pDj, QD_pDj_w2Qi, QD_mDj_w2Qi,
    QD_mQi_wDjpQi, QD_pQi_wQimDj, QD_mQi_wQimDj, QD_pQi_wDjpQi,
    DQ_mDi_p2Qj, DQ_pDi_m2Qj, DQ_mDi_m2Qj, DQ_pDi_p2Qj, DQ_mDi, DQ_pDi, DQ_mDi_w2Qj, DQ_pDi_w2Qj,
    DQ_pQj_wDipQj, DQ_mQj_wDimQj, DQ_pQj_wDimQj, DQ_mQj_wDipQj,
    QQ_r, QQ_m2Qi_p2Qj, QQ_p2Qi_m2Qj, QQ_p2Qi_p2Qj, QQ_m2Qi_m2Qj, QQ_m2Qi, QQ_p2Qi, QQ_m2Qj, QQ_p2Qj,
    QQ_m2Qj_w2Qi, QQ_p2Qj_w2Qi, QQ_w2Qi, QQ_p2Qi_w2Qj, QQ_m2Qi_w2Qj, QQ_w2Qj, QQ_w2Qim2Qj, QQ_w2Qip2Qj,
    QQ_pQi_mQj_wQimQj, QQ_pQi_pQj_wQimQj, QQ_mQi_mQj_wQimQj, QQ_mQi_pQj_wQimQj,
    QQ_pQi_mQj_wQipQj, QQ_pQi_pQj_wQipQj, QQ_mQi_mQj_wQipQj, QQ_mQi_pQj_wQipQj,
    QQ_w2Qi_v2Qj,
    SLOT_COUNT
};

// The table of one pair: each slot's axial separation z and sum of squares s2 (bohr, bohr^2),
// formed as the kernel has always formed them, and the kernel's value T.
struct Arguments {
    double z[SLOT_COUNT], s2[SLOT_COUNT], T[SLOT_COUNT];
    void set(int k, double zk, double rho) {
        z[k] = zk;
        s2[k] = zk * zk + rho * rho;
    }
    void set(int k, double zk, double w, double rho) {
        z[k] = zk;
        s2[k] = zk * zk + w * w + rho * rho;
    }
    void set(int k, double zk, double w, double v, double rho) {
        z[k] = zk;
        s2[k] = zk * zk + w * w + v * v + rho * rho;
    }
};

// The kernel's values of the slots first to last: a lane group at a time, where the square roots
// are taken in the lanes of the instruction set (x86-64), then one by one. The two entries are
// written out each: the square root of the lanes is an intrinsic of the entry's instruction set,
// and only a function compiled for that set may hold it.
template <class L, class Kernel>
LANE_BODY void groupValues(Arguments& a, int k, const L& s2, const L& root) {
    L z, t;
    __builtin_memcpy(&z, a.z + k, sizeof z);
    Kernel::of(z, s2, root, t);
    __builtin_memcpy(a.T + k, &t, sizeof t);
}

template <class Kernel>
LANE_BODY void singleValues(Arguments& a, int first, int last) {
    for (int k = first; k <= last; ++k) Kernel::of(a.z[k], a.s2[k], std::sqrt(a.s2[k]), a.T[k]);
}

template <class Kernel>
WIDE_TARGET void kernelValuesWide(Arguments& a, int first, int last) {
    int k = first;
#if QUORB_REPP_X86
    for (; k + 3 <= last; k += 4) {
        WideLanes s2;
        __builtin_memcpy(&s2, a.s2 + k, sizeof s2);
        const WideLanes root = _mm256_sqrt_pd(s2);
        groupValues<WideLanes, Kernel>(a, k, s2, root);
    }
#endif
    singleValues<Kernel>(a, k, last);
}

template <class Kernel>
void kernelValuesNarrow(Arguments& a, int first, int last) {
    int k = first;
#if QUORB_REPP_X86
    for (; k + 1 <= last; k += 2) {
        NarrowLanes s2;
        __builtin_memcpy(&s2, a.s2 + k, sizeof s2);
        const NarrowLanes root = _mm_sqrt_pd(s2);
        groupValues<NarrowLanes, Kernel>(a, k, s2, root);
    }
#endif
    singleValues<Kernel>(a, k, last);
}

template <class Kernel>
void kernelValues(Arguments& a, int first, int last) {
    if (wideLanes())
        kernelValuesWide<Kernel>(a, first, last);
    else
        kernelValuesNarrow<Kernel>(a, first, last);
}

// The 22 local integrals at r (bohr) as sums of the kernel T over the point charges; the entries
// that do not apply to the pair are 0. With RepulsionSlope for T the same sums give, term by
// term, the integrals' derivatives with respect to the distance.
template <class Kernel>
void multipoleIntegrals(int ni, int nj, double r, VecView ri) {
    const MultipRecord& mp = MULTIP;
    const bool pi = hasPOrbitals(ni);
    const bool pj = hasPOrbitals(nj);
    if (!(pi && pj)) {
        // Unrolled: as a loop it would be a string store, slow to start for 22 values.
#pragma GCC unroll 22
        for (int k = 1; k <= 22; ++k) ri(k) = 0.0;
    }
    const double Di = mp.DD(ni), Qi = mp.QQ(ni), Dj = mp.DD(nj), Qj = mp.QQ(nj);
    const double ami = 0.5 / mp.AM(ni), amj = 0.5 / mp.AM(nj);
    double adi = 0.0, aqi = 0.0, adj = 0.0, aqj = 0.0;
    if (pi) adi = 0.5 / mp.AD(ni), aqi = 0.5 / mp.AQ(ni);
    if (pj) adj = 0.5 / mp.AD(nj), aqj = 0.5 / mp.AQ(nj);

    // Softening sums of the pairs of charge distributions.
    const double rMM = ami + amj;
    const double rDiMj = adi + amj, rQiMj = aqi + amj;
    const double rMiDj = ami + adj, rMiQj = ami + aqj;
    const double rDD = adi + adj, rQiDj = aqi + adj, rDiQj = adi + aqj, rQQ = aqi + aqj;

    // The table of the pair's arguments.
    Arguments a;
    a.set(MM, r, rMM);
    if (pi) {
        a.set(DM_mDi, r - Di, rDiMj);
        a.set(DM_pDi, r + Di, rDiMj);
        a.set(QM_m2Qi, r - 2 * Qi, rQiMj);
        a.set(QM_p2Qi, r + 2 * Qi, rQiMj);
        a.set(QM_r, r, rQiMj);
        a.set(QM_w2Qi, r, 2 * Qi, rQiMj);
    }
    if (pj) {
        a.set(MD_pDj, r + Dj, rMiDj);
        a.set(MD_mDj, r - Dj, rMiDj);
        a.set(MQ_m2Qj, r - 2 * Qj, rMiQj);
        a.set(MQ_p2Qj, r + 2 * Qj, rMiQj);
        a.set(MQ_r, r, rMiQj);
        a.set(MQ_w2Qj, r, 2 * Qj, rMiQj);
    }
    if (pi && pj) {
        a.set(DD_pDi_mDj, r + Di - Dj, rDD);
        a.set(DD_mDi_pDj, r - Di + Dj, rDD);
        a.set(DD_mDi_mDj, r - Di - Dj, rDD);
        a.set(DD_pDi_pDj, r + Di + Dj, rDD);
        a.set(DD_wDimDj, r, Di - Dj, rDD);
        a.set(DD_wDipDj, r, Di + Dj, rDD);

        a.set(QD_pDj_m2Qi, r + Dj - 2 * Qi, rQiDj);
        a.set(QD_mDj_p2Qi, r - Dj + 2 * Qi, rQiDj);
        a.set(QD_pDj_p2Qi, r + Dj + 2 * Qi, rQiDj);
        a.set(QD_mDj_m2Qi, r - Dj - 2 * Qi, rQiDj);
        a.set(QD_mDj, r - Dj, rQiDj);
        a.set(QD_pDj, r + Dj, rQiDj);
        a.set(QD_pDj_w2Qi, r + Dj, 2 * Qi, rQiDj);
        a.set(QD_mDj_w2Qi, r - Dj, 2 * Qi, rQiDj);
        a.set(QD_mQi_wDjpQi, r - Qi, Dj + Qi, rQiDj);
        a.set(QD_pQi_wQimDj, r + Qi, -Dj + Qi, rQiDj);
        a.set(QD_mQi_wQimDj, r - Qi, -Dj + Qi, rQiDj);
        a.set(QD_pQi_wDjpQi, r + Qi, Dj + Qi, rQiDj);

        a.set(DQ_mDi_p2Qj, r - Di + 2 * Qj, rDiQj);
        a.set(DQ_pDi_m2Qj, r + Di - 2 * Qj, rDiQj);
        a.set(DQ_mDi_m2Qj, r - Di - 2 * Qj, rDiQj);
        a.set(DQ_pDi_p2Qj, r + Di + 2 * Qj, rDiQj);
        a.set(DQ_mDi, r - Di, rDiQj);
        a.set(DQ_pDi, r + Di, rDiQj);
        a.set(DQ_mDi_w2Qj, r - Di, 2 * Qj, rDiQj);
        a.set(DQ_pDi_w2Qj, r + Di, 2 * Qj, rDiQj);
        a.set(DQ_pQj_wDipQj, r + Qj, Di + Qj, rDiQj);
        a.set(DQ_mQj_wDimQj, r - Qj, Di - Qj, rDiQj);
        a.set(DQ_pQj_wDimQj, r + Qj, Di - Qj, rDiQj);
        a.set(DQ_mQj_wDipQj, r - Qj, Di + Qj, rDiQj);

        a.set(QQ_r, r, rQQ);
        a.set(QQ_m2Qi_p2Qj, r - 2 * Qi + 2 * Qj, rQQ);
        a.set(QQ_p2Qi_m2Qj, r + 2 * Qi - 2 * Qj, rQQ);
        a.set(QQ_p2Qi_p2Qj, r + 2 * Qi + 2 * Qj, rQQ);
        a.set(QQ_m2Qi_m2Qj, r - 2 * Qi - 2 * Qj, rQQ);
        a.set(QQ_m2Qi, r - 2 * Qi, rQQ);
        a.set(QQ_p2Qi, r + 2 * Qi, rQQ);
        a.set(QQ_m2Qj, r - 2 * Qj, rQQ);
        a.set(QQ_p2Qj, r + 2 * Qj, rQQ);
        a.set(QQ_m2Qj_w2Qi, r - 2 * Qj, 2 * Qi, rQQ);
        a.set(QQ_p2Qj_w2Qi, r + 2 * Qj, 2 * Qi, rQQ);
        a.set(QQ_w2Qi, r, 2 * Qi, rQQ);
        a.set(QQ_p2Qi_w2Qj, r + 2 * Qi, 2 * Qj, rQQ);
        a.set(QQ_m2Qi_w2Qj, r - 2 * Qi, 2 * Qj, rQQ);
        a.set(QQ_w2Qj, r, 2 * Qj, rQQ);
        a.set(QQ_w2Qim2Qj, r, 2 * Qi - 2 * Qj, rQQ);
        a.set(QQ_w2Qip2Qj, r, 2 * Qi + 2 * Qj, rQQ);
        a.set(QQ_pQi_mQj_wQimQj, r + Qi - Qj, Qi - Qj, rQQ);
        a.set(QQ_pQi_pQj_wQimQj, r + Qi + Qj, Qi - Qj, rQQ);
        a.set(QQ_mQi_mQj_wQimQj, r - Qi - Qj, Qi - Qj, rQQ);
        a.set(QQ_mQi_pQj_wQimQj, r - Qi + Qj, Qi - Qj, rQQ);
        a.set(QQ_pQi_mQj_wQipQj, r + Qi - Qj, Qi + Qj, rQQ);
        a.set(QQ_pQi_pQj_wQipQj, r + Qi + Qj, Qi + Qj, rQQ);
        a.set(QQ_mQi_mQj_wQipQj, r - Qi - Qj, Qi + Qj, rQQ);
        a.set(QQ_mQi_pQj_wQipQj, r - Qi + Qj, Qi + Qj, rQQ);
        a.set(QQ_w2Qi_v2Qj, r, 2 * Qi, 2 * Qj, rQQ);
    }

    // The kernel's values of the pair's slots, all at once.
    if (pi && pj)
        kernelValues<Kernel>(a, 0, SLOT_COUNT - 1);
    else if (pi)
        kernelValues<Kernel>(a, MM, QM_w2Qi);
    else if (pj)
        kernelValues<Kernel>(a, MD_pDj, MM);
    else
        singleValues<Kernel>(a, MM, MM);
    const double* T = a.T;

    // The sums.
    const double ee = T[MM];
    ri(1) = ee;
    if (pi) {
        ri(2) = -0.5 * T[DM_mDi] + 0.5 * T[DM_pDi];
        ri(3) = 0.25 * T[QM_m2Qi] + 0.25 * T[QM_p2Qi] - 0.5 * T[QM_r] + ee;
        ri(4) = 0.5 * T[QM_w2Qi] - 0.5 * T[QM_r] + ee;
    }
    if (pj) {
        ri(5) = -0.5 * T[MD_pDj] + 0.5 * T[MD_mDj];
        ri(11) = ee + 0.25 * T[MQ_m2Qj] + 0.25 * T[MQ_p2Qj] - 0.5 * T[MQ_r];
        ri(12) = ee + 0.5 * T[MQ_w2Qj] - 0.5 * T[MQ_r];
    }
    if (pi && pj) {
        ri(6) = 0.25 * T[DD_pDi_mDj] + 0.25 * T[DD_mDi_pDj] - 0.25 * T[DD_mDi_mDj] -
                0.25 * T[DD_pDi_pDj];
        ri(7) = 0.5 * T[DD_wDimDj] - 0.5 * T[DD_wDipDj];
        ri(8) = -0.5 * T[MD_pDj] + 0.5 * T[MD_mDj] - 0.125 * T[QD_pDj_m2Qi] +
                0.125 * T[QD_mDj_p2Qi] - 0.125 * T[QD_pDj_p2Qi] +
                0.125 * T[QD_mDj_m2Qi] - 0.25 * T[QD_mDj] + 0.25 * T[QD_pDj];
        ri(9) = -0.5 * T[MD_pDj] + 0.5 * T[MD_mDj] - 0.25 * T[QD_pDj_w2Qi] -
                0.25 * T[QD_mDj] + 0.25 * T[QD_mDj_w2Qi] + 0.25 * T[QD_pDj];
        ri(10) = 0.25 * T[QD_mQi_wDjpQi] + 0.25 * T[QD_pQi_wQimDj] -
                 0.25 * T[QD_mQi_wQimDj] - 0.25 * T[QD_pQi_wDjpQi];
        ri(13) = -0.5 * T[DM_mDi] + 0.5 * T[DM_pDi] - 0.125 * T[DQ_mDi_p2Qj] +
                 0.125 * T[DQ_pDi_m2Qj] - 0.125 * T[DQ_mDi_m2Qj] +
                 0.125 * T[DQ_pDi_p2Qj] + 0.25 * T[DQ_mDi] - 0.25 * T[DQ_pDi];
        ri(14) = -0.5 * T[DM_mDi] + 0.5 * T[DM_pDi] - 0.25 * T[DQ_mDi_w2Qj] -
                 0.25 * T[DQ_pDi] + 0.25 * T[DQ_pDi_w2Qj] + 0.25 * T[DQ_mDi];
        ri(15) = 0.25 * T[DQ_pQj_wDipQj] + 0.25 * T[DQ_mQj_wDimQj] -
                 0.25 * T[DQ_pQj_wDimQj] - 0.25 * T[DQ_mQj_wDipQj];
        ri(16) = 0.25 * T[QM_m2Qi] + 0.25 * T[QM_p2Qi] - 0.5 * T[QM_r] + ee +
                 0.25 * T[MQ_m2Qj] + 0.25 * T[MQ_p2Qj] - 0.5 * T[MQ_r] +
                 0.25 * T[QQ_r] + 0.0625 * T[QQ_m2Qi_p2Qj] + 0.0625 * T[QQ_p2Qi_m2Qj] +
                 0.0625 * T[QQ_p2Qi_p2Qj] + 0.0625 * T[QQ_m2Qi_m2Qj] -
                 0.125 * T[QQ_m2Qi] - 0.125 * T[QQ_p2Qi] - 0.125 * T[QQ_m2Qj] -
                 0.125 * T[QQ_p2Qj];
        ri(17) = 0.5 * T[QM_w2Qi] - 0.5 * T[QM_r] + ee + 0.25 * T[MQ_m2Qj] +
                 0.25 * T[MQ_p2Qj] - 0.5 * T[MQ_r] + 0.125 * T[QQ_m2Qj_w2Qi] +
                 0.125 * T[QQ_p2Qj_w2Qi] - 0.125 * T[QQ_m2Qj] - 0.125 * T[QQ_p2Qj] -
                 0.25 * T[QQ_w2Qi] + 0.25 * T[QQ_r];
        ri(18) = 0.25 * T[QM_m2Qi] + 0.25 * T[QM_p2Qi] - 0.5 * T[QM_r] + ee +
                 0.5 * T[MQ_w2Qj] - 0.5 * T[MQ_r] + 0.125 * T[QQ_p2Qi_w2Qj] +
                 0.125 * T[QQ_m2Qi_w2Qj] - 0.125 * T[QQ_p2Qi] - 0.125 * T[QQ_m2Qi] -
                 0.25 * T[QQ_w2Qj] + 0.25 * T[QQ_r];
        ri(19) = 0.125 * T[QQ_w2Qim2Qj] + 0.125 * T[QQ_w2Qip2Qj] -
                 0.25 * T[QQ_w2Qi] - 0.25 * T[QQ_w2Qj] + 0.25 * T[QQ_r] +
                 0.5 * T[QM_w2Qi] - 0.5 * T[QM_r] + ee + 0.5 * T[MQ_w2Qj] -
                 0.5 * T[MQ_r];
        ri(20) = 0.125 * T[QQ_pQi_mQj_wQimQj] - 0.125 * T[QQ_pQi_pQj_wQimQj] -
                 0.125 * T[QQ_mQi_mQj_wQimQj] + 0.125 * T[QQ_mQi_pQj_wQimQj] -
                 0.125 * T[QQ_pQi_mQj_wQipQj] + 0.125 * T[QQ_pQi_pQj_wQipQj] +
                 0.125 * T[QQ_mQi_mQj_wQipQj] - 0.125 * T[QQ_mQi_pQj_wQipQj];
        ri(21) = 0.25 * T[QQ_w2Qi_v2Qj] - 0.25 * T[QQ_w2Qi] - 0.25 * T[QQ_w2Qj] +
                 0.25 * T[QQ_r] + 0.5 * T[QM_w2Qi] - 0.5 * T[QM_r] + ee +
                 0.5 * T[MQ_w2Qj] - 0.5 * T[MQ_r];
        ri(22) = 0.0625 * T[QQ_w2Qim2Qj] + 0.0625 * T[QQ_w2Qip2Qj] -
                 0.125 * T[QQ_w2Qi_v2Qj];
    }
}

}  // namespace

void REPP(int ni, int nj, double rij, VecView ri, MatView core) {
    multipoleIntegrals<Repulsion>(ni, nj, rij / BOHR_ANGSTROM, ri);
    for (int c = 1; c <= 2; ++c)
        for (int k = 1; k <= 4; ++k) core(k, c) = 0.0;
    const bool pi = hasPOrbitals(ni);
    const bool pj = hasPOrbitals(nj);

    // Local core terms: the products of each atom in the field of the other core.
    const double zi = CORE.coreCharge(ni), zj = CORE.coreCharge(nj);
    core(1, 1) = zj * ri(1);
    core(1, 2) = zi * ri(1);
    if (pi) {
        core(2, 1) = zj * ri(2);
        core(3, 1) = zj * ri(3);
        core(4, 1) = zj * ri(4);
    }
    if (pj) {
        core(2, 2) = zi * ri(5);
        core(3, 2) = zi * ri(11);
        core(4, 2) = zi * ri(12);
    }
}

void localIntegralSlopes(int ni, int nj, double rBohr, VecView slopes) {
    multipoleIntegrals<RepulsionSlope>(ni, nj, rBohr, slopes);
}

}  // namespace quorb
