#include "import/xls/FormatDigits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace varnello::xls {

Digits significantDigits(double value) {
    Digits d;
    if (value == 0) return d;
    char buf[40];
    const auto result =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buf, static_cast<size_t>(result.ptr - buf));
    const size_t e = text.find('e');
    if (e == std::string_view::npos || e + 1 >= text.size()) return d;  // not finite
    d.digits.reserve(15);
    for (size_t i = 0; i < e; ++i) {
        if (text[i] != '.') d.digits += text[i];
    }
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    d.point = exponent + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

Rounded roundDigits(Digits d, int decimals) {
    Rounded r;
    const int keep = d.point + decimals;
    if (keep < 0 || d.digits.empty()) {
        r.fracDigits.assign(static_cast<size_t>(decimals), '0');
        return r;
    }
    if (static_cast<size_t>(keep) < d.digits.size()) {
        const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
        d.digits.resize(static_cast<size_t>(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
                d.digits[static_cast<size_t>(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++d.digits[static_cast<size_t>(i)];
            } else {
                d.digits.insert(d.digits.begin(), '1');
                ++d.point;
            }
        }
    }
    // All digits: the whole part, then the decimals.
    std::string all;
    if (d.point < 0) all.assign(static_cast<size_t>(-d.point), '0');
    all += d.digits;
    const size_t intLen = static_cast<size_t>(std::max(d.point, 0));
    const size_t total = intLen + static_cast<size_t>(decimals);
    if (all.size() < total) all.append(total - all.size(), '0');
    if (d.point < 0) {
        r.fracDigits = all.substr(0, static_cast<size_t>(decimals));
    } else {
        r.intDigits = all.substr(0, intLen);
        r.fracDigits = all.substr(intLen, static_cast<size_t>(decimals));
    }
    const size_t firstNonZero = r.intDigits.find_first_not_of('0');
    r.intDigits.erase(0, firstNonZero == std::string::npos ? r.intDigits.size() : firstNonZero);
    return r;
}

void appendExponent(int exponent, bool plus, int minDigits, std::string& out) {
    if (exponent < 0) {
        out += '-';
    } else if (plus) {
        out += '+';
    }
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, std::abs(exponent)).ptr;
    const int len = static_cast<int>(end - buf);
    if (len < minDigits) out.append(static_cast<size_t>(minDigits - len), '0');
    out.append(buf, end);
}

void appendPadded(int64_t value, int width, std::string& out) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    const int len = static_cast<int>(end - buf);
    if (len < width) out.append(static_cast<size_t>(width - len), '0');
    out.append(buf, end);
}

}  // namespace varnello::xls
