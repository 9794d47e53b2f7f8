#include "import/xls/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/DateTimeValue.h"

namespace varnello::xls {

namespace {

using TokenKind = NumberFormat::TokenKind;
using Token = NumberFormat::Token;
using Section = NumberFormat::Section;
using SectionKind = NumberFormat::SectionKind;

// ---------------------------------------------------------------------------------------
// Decimal digits of a double, rounded the way a spreadsheet shows them: to 15 significant
// digits first, then half away from zero at the shown place.

struct Digits {
    std::string digits;  // significant digits, the first not 0 (empty for zero)
    int point = 0;       // the value is 0.digits x 10^point
};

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

struct Rounded {
    std::string intDigits;   // without leading zeros; empty when the whole part is 0
    std::string fracDigits;  // exactly the requested number of decimals
};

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

// ---------------------------------------------------------------------------------------
// Parsing

bool startsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

// The length of the UTF-8 sequence that starts at a byte (1 for stray bytes).
size_t codePointLength(std::string_view text, size_t at) {
    size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

void addLiteral(std::vector<Token>& tokens, std::string_view text) {
    if (!tokens.empty() && tokens.back().kind == TokenKind::Literal) {
        tokens.back().text += text;
    } else {
        tokens.push_back({TokenKind::Literal, 0, std::string(text)});
    }
}

bool isDateKind(TokenKind k) {
    switch (k) {
        case TokenKind::Year:
        case TokenKind::Month:
        case TokenKind::Minute:
        case TokenKind::Day:
        case TokenKind::Hour:
        case TokenKind::Second:
        case TokenKind::SubSecond:
        case TokenKind::AmPm:
        case TokenKind::ElapsedHours:
        case TokenKind::ElapsedMinutes:
        case TokenKind::ElapsedSeconds:
            return true;
        default:
            return false;
    }
}

bool isDigitKind(TokenKind k) {
    return k == TokenKind::Digit0 || k == TokenKind::DigitHash || k == TokenKind::DigitQuestion;
}

// Splits a format code into its sections at the semicolons outside quotes, escapes and
// brackets.
std::vector<std::string_view> splitSections(std::string_view code) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const size_t close = code.find('"', i + 1);
            i = close == std::string_view::npos ? code.size() : close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t close = code.find(']', i + 1);
            i = close == std::string_view::npos ? code.size() : close;
        } else if (c == ';') {
            sections.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(code.substr(start));
    return sections;
}

Section parseSection(std::string_view code, bool& hasCondition) {
    Section section;
    std::vector<Token>& tokens = section.tokens;
    size_t i = 0;
    const auto countRun = [&](char lower) {
        uint8_t n = 0;
        while (i < code.size() && (code[i] | 0x20) == lower) {
            ++i;
            if (n < 255) ++n;
        }
        return n;
    };
    while (i < code.size()) {
        const char c = code[i];
        const char lower = static_cast<char>(c | 0x20);
        if (c == '"') {
            const size_t close = code.find('"', i + 1);
            const size_t end = close == std::string_view::npos ? code.size() : close;
            addLiteral(tokens, code.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\\') {
            ++i;
            if (i < code.size()) {
                const size_t n = codePointLength(code, i);
                addLiteral(tokens, code.substr(i, n));
                i += n;
            }
        } else if (c == '_') {
            ++i;
            if (i < code.size()) i += codePointLength(code, i);
            addLiteral(tokens, " ");
        } else if (c == '*') {
            ++i;
            if (i < code.size()) i += codePointLength(code, i);
        } else if (c == '[') {
            const size_t close = code.find(']', i + 1);
            const size_t end = close == std::string_view::npos ? code.size() : close;
            const std::string_view inner = code.substr(i + 1, end - i - 1);
            i = end + 1;
            if (inner.empty()) continue;
            const char first = static_cast<char>(inner[0] | 0x20);
            const bool sameLetter = std::all_of(inner.begin(), inner.end(), [&](char x) {
                return static_cast<char>(x | 0x20) == first;
            });
            if (sameLetter && (first == 'h' || first == 'm' || first == 's')) {
                const TokenKind kind = first == 'h'   ? TokenKind::ElapsedHours
                                       : first == 'm' ? TokenKind::ElapsedMinutes
                                                      : TokenKind::ElapsedSeconds;
                tokens.push_back(
                    {kind, static_cast<uint8_t>(std::min<size_t>(inner.size(), 255)), {}});
            } else if (inner[0] == '$') {
                // A currency or locale tag: [$€-407] shows "€", [$-409] nothing.
                const size_t dash = inner.find('-');
                addLiteral(tokens,
                           inner.substr(1, dash == std::string_view::npos ? std::string_view::npos
                                                                          : dash - 1));
            } else if (inner[0] == '<' || inner[0] == '>' || inner[0] == '=') {
                hasCondition = true;
            }
            // Colours and other tags change nothing in the text.
        } else if (startsWithNoCase(code, i, "general")) {
            tokens.push_back({TokenKind::General, 0, {}});
            i += 7;
        } else if (c == '0' || c == '#' || c == '?') {
            tokens.push_back({c == '0'   ? TokenKind::Digit0
                              : c == '#' ? TokenKind::DigitHash
                                         : TokenKind::DigitQuestion,
                              0,
                              {}});
            ++i;
        } else if (c == '.') {
            // After seconds, ".0" to ".000" are fractions of a second.
            const bool afterSeconds = std::any_of(tokens.begin(), tokens.end(), [](const Token& t) {
                return t.kind == TokenKind::Second || t.kind == TokenKind::ElapsedSeconds;
            });
            if (afterSeconds && i + 1 < code.size() && code[i + 1] == '0') {
                ++i;
                uint8_t n = 0;
                while (i < code.size() && code[i] == '0') {
                    ++i;
                    ++n;
                }
                tokens.push_back({TokenKind::SubSecond, n, {}});
            } else {
                tokens.push_back({TokenKind::Point, 0, {}});
                ++i;
            }
        } else if (c == ',') {
            tokens.push_back({TokenKind::Comma, 0, {}});
            ++i;
        } else if (c == '%') {
            tokens.push_back({TokenKind::Percent, 0, {}});
            ++i;
        } else if (lower == 'e' && i + 1 < code.size() &&
                   (code[i + 1] == '+' || code[i + 1] == '-')) {
            tokens.push_back({TokenKind::Exponent, 0, std::string(code.substr(i, 2))});
            i += 2;
        } else if (c == '/') {
            tokens.push_back({TokenKind::Slash, 0, "/"});
            ++i;
        } else if (c == '@') {
            tokens.push_back({TokenKind::TextAt, 0, {}});
            ++i;
        } else if (lower == 'y' || lower == 'e') {
            const uint8_t n = countRun(lower);
            tokens.push_back({TokenKind::Year, lower == 'e' ? uint8_t{4} : n, {}});
        } else if (lower == 'm') {
            tokens.push_back({TokenKind::Month, countRun('m'), {}});
        } else if (lower == 'd') {
            tokens.push_back({TokenKind::Day, countRun('d'), {}});
        } else if (lower == 'h') {
            tokens.push_back({TokenKind::Hour, countRun('h'), {}});
        } else if (lower == 's') {
            tokens.push_back({TokenKind::Second, countRun('s'), {}});
        } else if (startsWithNoCase(code, i, "am/pm")) {
            tokens.push_back({TokenKind::AmPm, 5, std::string(code.substr(i, 5))});
            i += 5;
        } else if (startsWithNoCase(code, i, "a/p")) {
            tokens.push_back({TokenKind::AmPm, 3, std::string(code.substr(i, 3))});
            i += 3;
        } else {
            const size_t n = codePointLength(code, i);
            addLiteral(tokens, code.substr(i, n));
            i += n;
        }
    }

    const bool hasDate = std::any_of(tokens.begin(), tokens.end(),
                                     [](const Token& t) { return isDateKind(t.kind); });
    if (hasDate) {
        section.kind = SectionKind::Date;
        for (size_t t = 0; t < tokens.size(); ++t) {
            Token& token = tokens[t];
            if (isDigitKind(token.kind) || token.kind == TokenKind::Exponent ||
                token.kind == TokenKind::General || token.kind == TokenKind::TextAt) {
                section.kind = SectionKind::Unsupported;
            }
            if (token.kind == TokenKind::AmPm) section.twelveHour = true;
            if (token.kind == TokenKind::SubSecond) {
                section.subSecondDigits =
                    std::max<int>(section.subSecondDigits, std::min<int>(token.count, 3));
            }
            if (token.kind == TokenKind::Slash || token.kind == TokenKind::Point ||
                token.kind == TokenKind::Comma || token.kind == TokenKind::Percent) {
                const char* text = token.kind == TokenKind::Slash   ? "/"
                                   : token.kind == TokenKind::Point ? "."
                                   : token.kind == TokenKind::Comma ? ","
                                                                    : "%";
                token = {TokenKind::Literal, 0, text};
            }
            if (token.kind != TokenKind::Month) continue;
            // "m" means minutes right after hours or right before seconds.
            TokenKind before = TokenKind::Literal, after = TokenKind::Literal;
            for (size_t b = t; b-- > 0;) {
                if (isDateKind(tokens[b].kind)) {
                    before = tokens[b].kind;
                    break;
                }
            }
            for (size_t a = t + 1; a < tokens.size(); ++a) {
                if (isDateKind(tokens[a].kind)) {
                    after = tokens[a].kind;
                    break;
                }
            }
            if (token.count <= 2 &&
                (before == TokenKind::Hour || before == TokenKind::ElapsedHours ||
                 after == TokenKind::Second || after == TokenKind::ElapsedSeconds)) {
                token.kind = TokenKind::Minute;
            }
        }
        return section;
    }

    // A number section: sort the placeholders into whole part, decimals and exponent, and
    // the commas into thousands separators and scaling.
    bool seenPoint = false;
    std::vector<Token> kept;
    kept.reserve(tokens.size());
    for (size_t t = 0; t < tokens.size(); ++t) {
        const Token& token = tokens[t];
        switch (token.kind) {
            case TokenKind::Digit0:
            case TokenKind::DigitHash:
            case TokenKind::DigitQuestion:
                if (section.exponent) {
                    ++section.expPlaceholders;
                } else if (seenPoint) {
                    ++section.fracPlaceholders;
                } else {
                    ++section.intPlaceholders;
                }
                kept.push_back(token);
                break;
            case TokenKind::Point:
                if (seenPoint || section.exponent) {
                    addLiteral(kept, ".");
                } else {
                    seenPoint = true;
                    kept.push_back(token);
                }
                break;
            case TokenKind::Comma: {
                const bool afterDigit = t > 0 && isDigitKind(tokens[t - 1].kind);
                const bool beforeDigit = t + 1 < tokens.size() && isDigitKind(tokens[t + 1].kind);
                if (!seenPoint && !section.exponent && section.intPlaceholders > 0 && beforeDigit) {
                    section.thousands = true;
                } else if (!section.exponent &&
                           (afterDigit || (t > 0 && tokens[t - 1].kind == TokenKind::Comma &&
                                           section.scaleThousands > 0)) &&
                           !beforeDigit) {
                    ++section.scaleThousands;
                } else {
                    addLiteral(kept, ",");
                }
                break;
            }
            case TokenKind::Percent:
                ++section.percent;
                addLiteral(kept, "%");
                break;
            case TokenKind::Exponent:
                if (section.exponent) {
                    addLiteral(kept, token.text);
                } else {
                    section.exponent = true;
                    kept.push_back(token);
                }
                break;
            case TokenKind::Slash:
                section.kind = SectionKind::Unsupported;  // fractions
                kept.push_back(token);
                break;
            case TokenKind::TextAt:
                section.kind = SectionKind::Text;
                kept.push_back(token);
                break;
            default:
                kept.push_back(token);
                break;
        }
    }
    tokens = std::move(kept);
    return section;
}

// ---------------------------------------------------------------------------------------
// Rendering

constexpr std::string_view kMonthNames[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
constexpr std::string_view kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

void appendPadded(int64_t value, int width, std::string& out) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    const int len = static_cast<int>(end - buf);
    if (len < width) out.append(static_cast<size_t>(width - len), '0');
    out.append(buf, end);
}

// The largest serial that is still a date (31 December 9999) in each date system.
constexpr int64_t kLastSerial1900 = 2958465;
constexpr int64_t kLastSerial1904 = 2957003;

bool renderDate(const Section& s, double value, bool date1904, std::string& out) {
    if (!(value >= 0)) return false;
    int64_t perSecond = 1;
    for (int i = 0; i < s.subSecondDigits; ++i)
        perSecond *= 10;
    const int64_t perDay = 86400 * perSecond;
    const double scaled = value * static_cast<double>(perDay);
    if (scaled > static_cast<double>((kLastSerial1900 + 1) * perDay)) return false;
    const int64_t total = std::llround(scaled);
    const int64_t days = total / perDay;
    if (days > (date1904 ? kLastSerial1904 : kLastSerial1900)) return false;
    const int64_t rest = total % perDay;
    const int64_t fraction = rest % perSecond;
    const int64_t seconds = rest / perSecond;
    const int64_t hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;

    int year, month, day, weekday;
    if (date1904) {
        const CivilDate date = civilFromDays(days + 1462);
        year = date.year, month = date.month, day = date.day;
        weekday = static_cast<int>((days + 5) % 7);
    } else {
        // The 1900 system counts 29 February 1900 (serial 60) and starts at 0 January 1900.
        weekday = static_cast<int>((days + 6) % 7);
        if (days == 0) {
            year = 1900, month = 1, day = 0;
        } else if (days == 60) {
            year = 1900, month = 2, day = 29;
        } else {
            const CivilDate date = civilFromDays(days < 60 ? days + 1 : days);
            year = date.year, month = date.month, day = date.day;
        }
    }

    for (const Token& token : s.tokens) {
        switch (token.kind) {
            case TokenKind::Literal:
                out += token.text;
                break;
            case TokenKind::Year:
                if (token.count <= 2) {
                    appendPadded(year % 100, 2, out);
                } else {
                    appendPadded(year, 4, out);
                }
                break;
            case TokenKind::Month:
                if (token.count <= 2) {
                    appendPadded(month, token.count, out);
                } else if (token.count == 3) {
                    out += kMonthNames[month - 1].substr(0, 3);
                } else if (token.count == 4) {
                    out += kMonthNames[month - 1];
                } else {
                    out += kMonthNames[month - 1].substr(0, 1);
                }
                break;
            case TokenKind::Day:
                if (token.count <= 2) {
                    appendPadded(day, token.count, out);
                } else if (token.count == 3) {
                    out += kDayNames[weekday].substr(0, 3);
                } else {
                    out += kDayNames[weekday];
                }
                break;
            case TokenKind::Hour: {
                int64_t h = hour;
                if (s.twelveHour) h = h % 12 == 0 ? 12 : h % 12;
                appendPadded(h, std::min<int>(token.count, 2), out);
                break;
            }
            case TokenKind::Minute:
                appendPadded(minute, std::min<int>(token.count, 2), out);
                break;
            case TokenKind::Second:
                appendPadded(second, std::min<int>(token.count, 2), out);
                break;
            case TokenKind::SubSecond: {
                out += '.';
                std::string digits;
                appendPadded(fraction, s.subSecondDigits, digits);
                out += digits.substr(0, std::min<size_t>(token.count, digits.size()));
                break;
            }
            case TokenKind::AmPm: {
                const bool pm = hour >= 12;
                if (token.count == 5) {
                    const bool lowerCase = token.text[0] == 'a' || token.text[0] == 'p';
                    out += pm ? (lowerCase ? "pm" : "PM") : (lowerCase ? "am" : "AM");
                } else {
                    const char a = token.text[0];
                    const bool lowerCase = a == 'a' || a == 'p';
                    out += pm ? (lowerCase ? 'p' : 'P') : (lowerCase ? 'a' : 'A');
                }
                break;
            }
            case TokenKind::ElapsedHours:
                appendPadded(days * 24 + hour, token.count, out);
                break;
            case TokenKind::ElapsedMinutes:
                appendPadded((days * 24 + hour) * 60 + minute, token.count, out);
                break;
            case TokenKind::ElapsedSeconds:
                appendPadded(((days * 24 + hour) * 60 + minute) * 60 + second, token.count, out);
                break;
            default:
                break;
        }
    }
    return true;
}

void renderNumber(const Section& s, double value, bool withMinus, const FormatOptions& options,
                  std::string& out) {
    double v = std::fabs(value);
    for (int i = 0; i < s.percent; ++i)
        v *= 100;
    for (int i = 0; i < s.scaleThousands; ++i)
        v /= 1000;

    Rounded rounded;
    int exponent = 0;
    if (s.exponent) {
        const Digits d = significantDigits(v);
        const int intCount = std::max(s.intPlaceholders, 1);
        const bool hasHash = std::any_of(s.tokens.begin(), s.tokens.end(), [](const Token& t) {
            return t.kind == TokenKind::DigitHash;
        });
        // Engineering notation ("##0.0E+0") keeps the exponent a multiple of the whole digits.
        const int step = hasHash && intCount > 1 ? intCount : 1;
        const int shownWhole = step > 1 ? step : intCount;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (d.digits.empty()) {
                exponent = 0;
            } else {
                const int e = d.point - 1 + attempt;
                if (step > 1) {
                    exponent = static_cast<int>(std::floor(static_cast<double>(e) / step)) * step;
                } else {
                    exponent = e - (shownWhole - 1);
                }
            }
            Digits m = d;
            m.point = d.digits.empty() ? 0 : d.point - exponent;
            rounded = roundDigits(m, s.fracPlaceholders);
            if (static_cast<int>(rounded.intDigits.size()) <= std::max(shownWhole, 1) ||
                d.digits.empty()) {
                break;
            }
        }
    } else {
        rounded = roundDigits(significantDigits(v), s.fracPlaceholders);
    }

    const bool allZero =
        rounded.intDigits.empty() && rounded.fracDigits.find_first_not_of('0') == std::string::npos;
    if (withMinus && !allZero) out += '-';

    // What each whole-part placeholder shows, from the left.
    std::vector<std::string> wholeParts(static_cast<size_t>(s.intPlaceholders));
    {
        const std::string& digits = rounded.intDigits;
        const int len = static_cast<int>(digits.size());
        int k = 0;  // placeholder counted from the right
        std::vector<TokenKind> kinds;
        for (const Token& token : s.tokens) {
            if (token.kind == TokenKind::Point || token.kind == TokenKind::Exponent) break;
            if (isDigitKind(token.kind)) kinds.push_back(token.kind);
        }
        for (int idx = s.intPlaceholders - 1; idx >= 0; --idx, ++k) {
            std::string& part = wholeParts[static_cast<size_t>(idx)];
            if (k < len) {
                part = digits[static_cast<size_t>(len - 1 - k)];
            } else if (kinds[static_cast<size_t>(idx)] == TokenKind::Digit0) {
                part = "0";
            } else if (kinds[static_cast<size_t>(idx)] == TokenKind::DigitQuestion) {
                part = " ";
            }
        }
        if (len > s.intPlaceholders && s.intPlaceholders > 0) {
            wholeParts[0] = digits.substr(0, static_cast<size_t>(len - s.intPlaceholders + 1));
        }
    }
    int wholeDigitsTotal = 0;
    for (const std::string& part : wholeParts) {
        for (char c : part)
            if (c != ' ') ++wholeDigitsTotal;
    }

    const std::string& frac = rounded.fracDigits;
    const size_t lastNonZero = frac.find_last_not_of('0');
    int wholeIndex = 0, fracIndex = 0, wholeEmitted = 0;
    bool inExponent = false;
    for (const Token& token : s.tokens) {
        switch (token.kind) {
            case TokenKind::Literal:
                out += token.text;
                break;
            case TokenKind::Point:
                out += options.decimalSeparator;
                break;
            case TokenKind::Exponent:
                inExponent = true;
                out += token.text[0];
                appendExponent(exponent, token.text[1] == '+', s.expPlaceholders, out);
                break;
            case TokenKind::Digit0:
            case TokenKind::DigitHash:
            case TokenKind::DigitQuestion:
                if (inExponent) break;
                if (wholeIndex < s.intPlaceholders) {
                    for (char c : wholeParts[static_cast<size_t>(wholeIndex)]) {
                        out += c;
                        if (c == ' ') continue;
                        ++wholeEmitted;
                        const int fromRight = wholeDigitsTotal - wholeEmitted;
                        if (s.thousands && fromRight > 0 && fromRight % 3 == 0) {
                            out += options.thousandsSeparator;
                        }
                    }
                    ++wholeIndex;
                } else {
                    const size_t j = static_cast<size_t>(fracIndex++);
                    if (j >= frac.size()) break;
                    if (lastNonZero != std::string::npos && j <= lastNonZero) {
                        out += frac[j];
                    } else if (token.kind == TokenKind::Digit0) {
                        out += '0';
                    } else if (token.kind == TokenKind::DigitQuestion) {
                        out += ' ';
                    }
                }
                break;
            case TokenKind::General:
                appendGeneral(std::fabs(value), options.decimalSeparator, out);
                break;
            default:
                break;
        }
    }
}

}  // namespace

void appendGeneral(double value, char decimalSeparator, std::string& out) {
    if (value == 0) {
        out += '0';
        return;
    }
    if (!std::isfinite(value)) {
        out += "#NUM!";
        return;
    }
    if (value < 0) out += '-';
    const double a = std::fabs(value);
    if (a < 1e11 && a == std::floor(a)) {
        char buf[24];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(a)).ptr);
        return;
    }
    const Digits d = significantDigits(a);
    if (a < 1e11 && a >= 1e-5) {
        const int intLen = std::max(d.point, 1);
        Rounded r = roundDigits(d, std::max(10 - intLen, 0));
        if (r.intDigits.size() <= 11) {
            while (!r.fracDigits.empty() && r.fracDigits.back() == '0')
                r.fracDigits.pop_back();
            out += r.intDigits.empty() ? "0" : r.intDigits;
            if (!r.fracDigits.empty()) {
                out += decimalSeparator;
                out += r.fracDigits;
            }
            return;
        }
    }
    // Scientific: six significant digits at most.
    Digits m = d;
    int exponent = d.point - 1;
    m.point = 1;
    Rounded r = roundDigits(m, 5);
    if (r.intDigits.size() > 1) {
        ++exponent;
        m.point = 0;
        r = roundDigits(m, 5);
        r.intDigits = "1";
    }
    while (!r.fracDigits.empty() && r.fracDigits.back() == '0')
        r.fracDigits.pop_back();
    out += r.intDigits.empty() ? "0" : r.intDigits;
    if (!r.fracDigits.empty()) {
        out += decimalSeparator;
        out += r.fracDigits;
    }
    out += 'E';
    appendExponent(exponent, true, 2, out);
}

NumberFormat::NumberFormat() {
    Section general;
    general.tokens.push_back({TokenKind::General, 0, {}});
    sections_.push_back(std::move(general));
}

NumberFormat NumberFormat::compile(std::string_view code) {
    NumberFormat format;
    format.sections_.clear();
    bool hasCondition = false;
    for (std::string_view part : splitSections(code)) {
        format.sections_.push_back(parseSection(part, hasCondition));
    }
    if (hasCondition) return NumberFormat();
    format.isDate_ = format.sections_[0].kind == SectionKind::Date;
    return format;
}

std::string_view NumberFormat::builtinCode(uint16_t number, const FormatOptions& options) {
    switch (number) {
        case 0:
            return "General";
        case 1:
            return "0";
        case 2:
            return "0.00";
        case 3:
            return "#,##0";
        case 4:
            return "#,##0.00";
        case 5:
            return "$#,##0_);($#,##0)";
        case 6:
            return "$#,##0_);[Red]($#,##0)";
        case 7:
            return "$#,##0.00_);($#,##0.00)";
        case 8:
            return "$#,##0.00_);[Red]($#,##0.00)";
        case 9:
            return "0%";
        case 10:
            return "0.00%";
        case 11:
            return "0.00E+00";
        case 12:
            return "# ?/?";
        case 13:
            return "# ?"
                   "?/?"
                   "?";
        case 14:
            return options.shortDate;
        case 15:
            return "d-mmm-yy";
        case 16:
            return "d-mmm";
        case 17:
            return "mmm-yy";
        case 18:
            return "h:mm AM/PM";
        case 19:
            return "h:mm:ss AM/PM";
        case 20:
            return "h:mm";
        case 21:
            return "h:mm:ss";
        case 22:
            return "";  // the short date and h:mm; see Workbook
        case 37:
            return "#,##0_);(#,##0)";
        case 38:
            return "#,##0_);[Red](#,##0)";
        case 39:
            return "#,##0.00_);(#,##0.00)";
        case 40:
            return "#,##0.00_);[Red](#,##0.00)";
        case 41:
            return "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)";
        case 42:
            return "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)";
        case 43:
            return "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)";
        case 44:
            return "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)";
        case 45:
            return "mm:ss";
        case 46:
            return "[h]:mm:ss";
        case 47:
            return "mm:ss.0";
        case 48:
            return "##0.0E+0";
        case 49:
            return "@";
        default:
            return {};
    }
}

void NumberFormat::render(double value, bool date1904, const FormatOptions& options,
                          std::string& out) const {
    // The number sections come first; a section with "@" is for texts.
    size_t numberSections = 0;
    while (numberSections < sections_.size() && numberSections < 3 &&
           sections_[numberSections].kind != SectionKind::Text) {
        ++numberSections;
    }
    if (numberSections == 0 || !std::isfinite(value)) {
        appendGeneral(value, options.decimalSeparator, out);
        return;
    }
    size_t index = 0;
    bool withMinus = value < 0;
    if (value < 0 && numberSections >= 2) {
        index = 1;
        withMinus = false;
    } else if (value == 0 && numberSections >= 3) {
        index = 2;
    }
    const Section& section = sections_[index];
    switch (section.kind) {
        case SectionKind::Date:
            if (withMinus || !renderDate(section, value, date1904, out)) {
                appendGeneral(value, options.decimalSeparator, out);
            }
            return;
        case SectionKind::Number:
            renderNumber(section, value, withMinus, options, out);
            return;
        default:
            appendGeneral(value, options.decimalSeparator, out);
            return;
    }
}

}  // namespace varnello::xls
