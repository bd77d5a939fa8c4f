// FSUB: the Boys function F_m(T) = integral from 0 to 1 of t^(2m) exp(-T t^2) dt of the potential
// kernels, by its asymptotic series above T = 24 and by its power series below (and wherever the
// asymptotic series does not settle). Reads and writes no record.
#include <cmath>

#include "common/numconv.hpp"
#include "properties/esp_routines.hpp"

namespace quorb {

namespace {

constexpr double ASYMPTOTIC_FROM = 24.0;  // above this T the asymptotic series is tried first
constexpr int STORED_TERMS = 256;         // small terms kept to be added smallest first

// The sum of the stored terms, added from the last (smallest) to the first.
struct TailSum {
    double term[STORED_TERMS];
    int count = 0;
    double carried = 0.0;  // earlier tails already summed when the store was full
    void store(double t) {
        if (count == STORED_TERMS) {
            carried += total();
            count = 0;
        }
        term[count++] = t;
    }
    double total() const {
        double s = 0.0;
        for (int j = count - 1; j >= 0; --j) s += term[j];
        return s + carried;
    }
};

bool asymptoticSeries(int m, double T, double& F);
double powerSeries(int m, double T);

}  // namespace

void FSUB(int m, double T, double& F) {
    if (T > ASYMPTOTIC_FROM && asymptoticSeries(m, T, F)) return;
    F = powerSeries(m, T);
}

namespace {

// F_m(T) ~ (2m-1)!!/(2T)^m sqrt(pi/T)/2 - exp(-T)/(2T) (1 + (A-1)/T + (A-1)(A-2)/T^2 + ...),
// A = m + 1/2. False when the series has not settled within INT(A + T - 1) - 1 further terms.
bool asymptoticSeries(int m, double T, double& F) {
    const double E = 0.5 * std::exp(-T);
    const double A = m + 0.5;
    double leading = std::sqrt(0.7853981633974483 / T);
    for (int i = 1; i <= m; ++i) leading = leading * (i - 0.5) / T;
    TailSum tail;
    double term = -E / T;
    double running = leading + term;
    tail.store(term);
    const int further = truncateToInt(A + T - 1.0) - 1;
    for (int j = 1; j <= further; ++j) {
        term = term * (A - j) / T;
        if (running + term == running) {
            F = leading + tail.total();
            return true;
        }
        running += term;
        tail.store(term);
    }
    return false;
}

// F_m(T) = exp(-T) (1/(2m+1) + 2T/((2m+1)(2m+3)) + ...): the rising terms are summed as they
// come, the falling ones stored until they no longer count and then added smallest first.
double powerSeries(int m, double T) {
    const double E = 0.5 * std::exp(-T);
    const double A = m + 0.5;
    double term = E / A;
    double sum = term;
    int j = 0;
    const int rising = truncateToInt(T - A);
    for (; j < rising; ++j) {
        term = term * T / (A + j + 1);
        sum += term;
    }
    TailSum tail;
    double running = sum;
    for (;;) {
        ++j;
        term = term * T / (A + j);
        if (running + term == running) break;
        running += term;
        tail.store(term);
    }
    return sum + tail.total();
}

}  // namespace

}  // namespace quorb
