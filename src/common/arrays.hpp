// Fixed-size arrays and light views with 1-based call syntax, so formulas read as written:
// v(i) for a vector, m(i, j) for a column-major matrix (first index fastest).
// Bounds are checked unless NDEBUG is defined.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <type_traits>

namespace quorb {

#ifdef NDEBUG
#define QUORB_BOUNDS(cond) ((void)0)
#else
#define QUORB_BOUNDS(cond) assert(cond)
#endif

// Position of element (i, j), i >= j, of a packed lower triangle stored row by row (1-based).
constexpr int packedIndex(int i, int j) {
    QUORB_BOUNDS(i >= j && j >= 1);
    return i * (i - 1) / 2 + j;
}

// Same, for either order of the two indices.
constexpr int packedIndexAny(int i, int j) { return i >= j ? packedIndex(i, j) : packedIndex(j, i); }

// A 1-based vector of N elements.
template <class T, int N>
struct Vec {
    T data[N]{};
    static constexpr int size = N;
    constexpr T& operator()(int i) {
        QUORB_BOUNDS(i >= 1 && i <= N);
        return data[i - 1];
    }
    constexpr const T& operator()(int i) const {
        QUORB_BOUNDS(i >= 1 && i <= N);
        return data[i - 1];
    }
    T* ptr() { return data; }
    const T* ptr() const { return data; }
    void fill(const T& value) { std::fill(data, data + N, value); }
};

// A 1-based column-major matrix of R rows and C columns.
template <class T, int R, int C>
struct Mat {
    T data[R * C]{};
    static constexpr int rows = R;
    static constexpr int cols = C;
    constexpr T& operator()(int i, int j) {
        QUORB_BOUNDS(i >= 1 && i <= R && j >= 1 && j <= C);
        return data[(j - 1) * R + (i - 1)];
    }
    constexpr const T& operator()(int i, int j) const {
        QUORB_BOUNDS(i >= 1 && i <= R && j >= 1 && j <= C);
        return data[(j - 1) * R + (i - 1)];
    }
    T* ptr() { return data; }
    const T* ptr() const { return data; }
    // Column j as a pointer (1-based column).
    T* column(int j) {
        QUORB_BOUNDS(j >= 1 && j <= C);
        return data + (j - 1) * R;
    }
    void fill(const T& value) { std::fill(data, data + R * C, value); }
};

// A view of n elements from a pointer, 1-based. n < 0 means "length not known" (no check).
template <class T>
struct BasicVecView {
    T* p = nullptr;
    int n = -1;
    BasicVecView() = default;
    BasicVecView(T* pointer, int length) : p(pointer), n(length) {}
    template <int N>
    BasicVecView(Vec<std::remove_const_t<T>, N>& v) : p(v.data), n(N) {}
    template <int N>
    BasicVecView(const Vec<std::remove_const_t<T>, N>& v) : p(v.data), n(N) {}
    // A view of const elements from a view of the same elements.
    template <class U, class = std::enable_if_t<std::is_same_v<const U, T> && !std::is_same_v<U, T>>>
    BasicVecView(const BasicVecView<U>& other) : p(other.p), n(other.n) {}
    T& operator()(int i) const {
        QUORB_BOUNDS(i >= 1 && (n < 0 || i <= n));
        return p[i - 1];
    }
    T* ptr() const { return p; }
    // The view starting at element i (1-based) with the rest of the length.
    BasicVecView from(int i) const { return BasicVecView(p + (i - 1), n < 0 ? -1 : n - (i - 1)); }
};

// A column-major matrix view: pointer plus leading dimension, 1-based.
template <class T>
struct BasicMatView {
    T* p = nullptr;
    int ld = 0;
    int cols = -1;  // number of columns when known, -1 otherwise
    BasicMatView() = default;
    BasicMatView(T* pointer, int leadingDimension, int columns = -1)
        : p(pointer), ld(leadingDimension), cols(columns) {}
    template <int R, int C>
    BasicMatView(Mat<std::remove_const_t<T>, R, C>& m) : p(m.data), ld(R), cols(C) {}
    template <int R, int C>
    BasicMatView(const Mat<std::remove_const_t<T>, R, C>& m) : p(m.data), ld(R), cols(C) {}
    template <class U, class = std::enable_if_t<std::is_same_v<const U, T> && !std::is_same_v<U, T>>>
    BasicMatView(const BasicMatView<U>& other) : p(other.p), ld(other.ld), cols(other.cols) {}
    T& operator()(int i, int j) const {
        QUORB_BOUNDS(i >= 1 && i <= ld && j >= 1 && (cols < 0 || j <= cols));
        return p[static_cast<std::ptrdiff_t>(j - 1) * ld + (i - 1)];
    }
    T* ptr() const { return p; }
    T* column(int j) const { return p + static_cast<std::ptrdiff_t>(j - 1) * ld; }
};

using VecView = BasicVecView<double>;
using ConstVecView = BasicVecView<const double>;
using IntView = BasicVecView<int>;
using MatView = BasicMatView<double>;
using ConstMatView = BasicMatView<const double>;
// A packed lower triangle is a vector addressed through packedIndex.
using PackedView = BasicVecView<double>;
using ConstPackedView = BasicVecView<const double>;

}  // namespace quorb
