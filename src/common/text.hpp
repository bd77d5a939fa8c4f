// Fixed-width texts with 1-based column access, as the records hold them (keyword lines, titles,
// labels). A FixedText<N> always holds exactly N characters; assign pads with blanks or cuts.
#pragma once

#include <algorithm>
#include <cassert>
#include <string>
#include <string_view>

#include "arrays.hpp"

namespace quorb {

// Position of the first occurrence of literal in text (npos when there is none), as
// text.find(literal). A literal that begins with blanks is searched by the rest and the blanks
// are checked before it: keyword texts are mostly blanks, where a plain search stops at every
// column.
inline size_t findLiteral(std::string_view text, std::string_view literal) {
    size_t blanks = 0;
    while (blanks < literal.size() && literal[blanks] == ' ') ++blanks;
    if (blanks == 0 || blanks == literal.size()) return text.find(literal);
    const std::string_view rest = literal.substr(blanks);
    for (size_t at = text.find(rest, blanks); at != std::string_view::npos; at = text.find(rest, at + 1)) {
        size_t k = 1;
        while (k <= blanks && text[at - k] == ' ') ++k;
        if (k > blanks) return at - blanks;
    }
    return std::string_view::npos;
}

template <int N>
struct FixedText {
    char data[N];
    static constexpr int length = N;

    // constexpr, so that records of texts are blank from the program image, without a set-up run.
    constexpr FixedText() { fill(' '); }
    FixedText(std::string_view s) { assign(s); }  // NOLINT: converting on purpose
    constexpr void fill(char c) { std::fill(data, data + N, c); }
    void assign(std::string_view s) {
        const int n = std::min<int>(N, static_cast<int>(s.size()));
        std::copy(s.begin(), s.begin() + n, data);
        std::fill(data + n, data + N, ' ');
    }
    char& operator()(int i) {
        QUORB_BOUNDS(i >= 1 && i <= N);
        return data[i - 1];
    }
    char operator()(int i) const {
        QUORB_BOUNDS(i >= 1 && i <= N);
        return data[i - 1];
    }
    std::string_view view() const { return std::string_view(data, N); }
    std::string str() const { return std::string(data, N); }
    // Columns from..to, 1-based and inclusive, clipped to the text.
    std::string sub(int from, int to) const {
        from = std::max(from, 1);
        to = std::min(to, N);
        return from > to ? std::string() : std::string(data + from - 1, to - from + 1);
    }
    // 1-based column where the literal starts, or 0 when it does not occur.
    int index(std::string_view literal) const {
        const auto pos = findLiteral(view(), literal);
        return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
    }
    bool has(std::string_view literal) const { return index(literal) != 0; }
    // The text without its trailing blanks.
    std::string trimmed() const {
        int last = N;
        while (last > 0 && data[last - 1] == ' ') --last;
        return std::string(data, last);
    }
    bool operator==(const FixedText& other) const { return view() == other.view(); }
    bool operator==(std::string_view other) const { return view() == other; }
};

// Text helpers on ordinary strings.
inline std::string padRight(std::string_view s, int width) {
    std::string out(s.substr(0, std::max(0, width)));
    out.resize(std::max(0, width), ' ');
    return out;
}

inline std::string trimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    return std::string(s.substr(0, n));
}

inline std::string trimBoth(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return trimRight(s.substr(b));
}

}  // namespace quorb
