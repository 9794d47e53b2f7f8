#include "common/RegionalDates.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace varnello {

namespace {

// One element of a date or time pattern: a run of a pattern letter, or literal text.
struct PatternToken {
    char letter = 0;  // 0 for literal text
    int count = 0;
    std::string literal;
};

bool isPatternLetter(char c) {
    return std::string_view("dMyhHmsAa").find(c) != std::string_view::npos;
}

// Calls `visit` for each element of a pattern in order. Text between single quotes is
// literal, two quotes in a row stand for one; "AP" and "ap" are one element each.
template <typename Visit>
void forEachToken(std::string_view pattern, Visit&& visit) {
    size_t i = 0;
    while (i < pattern.size()) {
        PatternToken token;
        const char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                token.literal = "'";
                i += 2;
            } else {
                const size_t close = pattern.find('\'', i + 1);
                const size_t end = close == std::string_view::npos ? pattern.size() : close;
                token.literal = std::string(pattern.substr(i + 1, end - i - 1));
                i = end + 1;
            }
        } else if (c == 'A' || c == 'a') {
            token.letter = c;
            token.count = 1;
            ++i;
            if (i < pattern.size() && (pattern[i] == 'P' || pattern[i] == 'p')) ++i;
        } else if (isPatternLetter(c)) {
            token.letter = c;
            while (i < pattern.size() && pattern[i] == c) {
                ++token.count;
                ++i;
            }
        } else {
            token.literal = std::string(1, c);
            ++i;
        }
        visit(token);
    }
}

void appendNumber(int value, int width, std::string& out) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const auto length = static_cast<int>(result.ptr - buffer);
    if (length < width) out.append(static_cast<size_t>(width - length), '0');
    out.append(buffer, result.ptr);
}

bool showsAmPm(std::string_view pattern) {
    bool found = false;
    forEachToken(pattern, [&](const PatternToken& t) {
        found = found || t.letter == 'A' || t.letter == 'a';
    });
    return found;
}

std::string render(std::string_view pattern, const CivilDateTime& t) {
    const bool twelveHours = showsAmPm(pattern);
    std::string out;
    forEachToken(pattern, [&](const PatternToken& token) {
        const int width = token.count >= 2 ? 2 : 1;
        switch (token.letter) {
            case 0:
                out += token.literal;
                break;
            case 'd':
                appendNumber(t.date.day, width, out);
                break;
            case 'M':
                appendNumber(t.date.month, width, out);
                break;
            case 'y':
                if (token.count == 2) {
                    appendNumber(t.date.year % 100, 2, out);
                } else {
                    appendNumber(t.date.year, 4, out);
                }
                break;
            case 'h':
                appendNumber(twelveHours ? (t.hour + 11) % 12 + 1 : t.hour, width, out);
                break;
            case 'H':
                appendNumber(t.hour, width, out);
                break;
            case 'm':
                appendNumber(t.minute, width, out);
                break;
            case 's':
                appendNumber(t.second, width, out);
                break;
            case 'A':
                out += t.hour < 12 ? "AM" : "PM";
                break;
            case 'a':
                out += t.hour < 12 ? "am" : "pm";
                break;
        }
    });
    return out;
}

// --- reading ---------------------------------------------------------------------------

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A cursor over the text being read.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool atEnd() const { return pos_ >= text_.size(); }
    size_t position() const { return pos_; }
    void skip() { ++pos_; }
    size_t skipBlanks() {
        const size_t from = pos_;
        while (!atEnd() && isBlank(text_[pos_]))
            ++pos_;
        return pos_ - from;
    }
    // A run of digits: its value and length, or nothing when there is no digit or the run is
    // longer than any part of a date could be.
    std::optional<std::pair<int, int>> number() {
        const size_t from = pos_;
        while (!atEnd() && isDigit(text_[pos_]))
            ++pos_;
        const size_t length = pos_ - from;
        if (length == 0 || length > 9) return std::nullopt;
        int value = 0;
        std::from_chars(text_.data() + from, text_.data() + pos_, value);
        return std::pair{value, static_cast<int>(length)};
    }
    // Case-insensitive match of a word, taken when it matches.
    bool take(std::string_view word) {
        if (text_.size() - pos_ < word.size()) return false;
        for (size_t k = 0; k < word.size(); ++k) {
            const char c = text_[pos_ + k];
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower != word[k]) return false;
        }
        pos_ += word.size();
        return true;
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The order of day, month and year in a short date pattern, as the letters 'd', 'M', 'y';
// parts the pattern does not show follow in the order day, month, year.
std::string dateOrder(std::string_view pattern) {
    std::string order;
    forEachToken(pattern, [&](const PatternToken& t) {
        if ((t.letter == 'd' || t.letter == 'M' || t.letter == 'y') &&
            order.find(t.letter) == std::string::npos)
            order += t.letter;
    });
    for (char part : {'d', 'M', 'y'}) {
        if (order.find(part) == std::string::npos) order += part;
    }
    return order;
}

// The character between hours and minutes in a time pattern (':' when it shows none).
char timeSeparator(std::string_view pattern) {
    char separator = 0;
    forEachToken(pattern, [&](const PatternToken& t) {
        if (separator == 0 && t.letter == 0 && t.literal.size() == 1 && !isBlank(t.literal[0]))
            separator = t.literal[0];
    });
    return separator == 0 ? ':' : separator;
}

int windowedYear(int year, int digits) {
    if (digits > 2) return year;
    return year < 50 ? 2000 + year : 1900 + year;
}

std::optional<int64_t> readDate(Reader& in, const std::string& order) {
    int day = 0, month = 0, year = 0;
    for (size_t part = 0; part < order.size(); ++part) {
        if (part > 0) {
            // Any run of characters other than digits and ':' parts the numbers.
            const size_t from = in.position();
            while (!in.atEnd() && !isDigit(in.peek()) && in.peek() != ':')
                in.skip();
            if (in.position() == from) return std::nullopt;
        }
        const auto number = in.number();
        if (!number) return std::nullopt;
        switch (order[part]) {
            case 'd':
                day = number->first;
                break;
            case 'M':
                month = number->first;
                break;
            default:
                year = windowedYear(number->first, number->second);
                break;
        }
    }
    if (!isValidDate(year, month, day)) return std::nullopt;
    return daysFromCivil(year, month, day);
}

std::optional<int64_t> readTime(Reader& in, char separator) {
    const auto isSeparator = [&](char c) { return c == ':' || c == separator; };
    const auto hour = in.number();
    if (!hour || !isSeparator(in.peek())) return std::nullopt;
    in.skip();
    const auto minute = in.number();
    if (!minute) return std::nullopt;
    int second = 0, millisecond = 0;
    if (isSeparator(in.peek())) {
        in.skip();
        const auto seconds = in.number();
        if (!seconds) return std::nullopt;
        second = seconds->first;
        if (in.peek() == '.') {
            in.skip();
            const auto fraction = in.number();
            if (!fraction || fraction->second > 3) return std::nullopt;
            static constexpr int kScale[] = {0, 100, 10, 1};  // ".5" is 500 ms
            millisecond = fraction->first * kScale[fraction->second];
        }
    }
    in.skipBlanks();
    int h = hour->first;
    const bool am = in.take("am");
    const bool pm = !am && in.take("pm");
    if (am || pm) {
        if (h > 12) return std::nullopt;
        h = h % 12 + (pm ? 12 : 0);
    }
    if (h > 23 || minute->first > 59 || second > 59) return std::nullopt;
    return ((int64_t{h} * 60 + minute->first) * 60 + second) * 1000 + millisecond;
}

// --- reading by the patterns -------------------------------------------------------------

// The parts of a date-time read by a pattern; -1 where the pattern has no such part.
struct PatternParts {
    int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
    int twelveHour = -1;  // 0 for AM, 12 for PM
};

// Reads text by a pattern, element by element: numbers where it has letters (at most two
// digits, years four), AM or PM in any case where it has AP, and its literal characters as
// they stand (ASCII letters in any case, a blank as any run of blanks or none).
bool readByPattern(Reader& in, std::string_view pattern, PatternParts& parts) {
    bool ok = true;
    forEachToken(pattern, [&](const PatternToken& token) {
        if (!ok) return;
        if (token.letter == 0) {
            for (char c : token.literal) {
                const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                if (isBlank(c)) {
                    in.skipBlanks();
                } else if (!in.take(std::string_view(&lower, 1))) {
                    ok = false;
                    return;
                }
            }
            return;
        }
        if (token.letter == 'A' || token.letter == 'a') {
            if (in.take("am")) {
                parts.twelveHour = 0;
            } else if (in.take("pm")) {
                parts.twelveHour = 12;
            } else {
                ok = false;
            }
            return;
        }
        const size_t from = in.position();
        const int most = token.letter == 'y' ? 4 : 2;
        int value = 0;
        while (!in.atEnd() && isDigit(in.peek()) && static_cast<int>(in.position() - from) < most) {
            value = value * 10 + (in.peek() - '0');
            in.skip();
        }
        const int digits = static_cast<int>(in.position() - from);
        if (digits == 0) {
            ok = false;
            return;
        }
        switch (token.letter) {
            case 'd':
                parts.day = value;
                break;
            case 'M':
                parts.month = value;
                break;
            case 'y':
                parts.year = windowedYear(value, digits);
                break;
            case 'h':
            case 'H':
                parts.hour = value;
                break;
            case 'm':
                parts.minute = value;
                break;
            default:
                parts.second = value;
                break;
        }
    });
    return ok;
}

// A date-time read exactly as the patterns show one: the short date, then a blank and the
// long or short time; or the date alone; or the time alone (on 30 December 1899).
std::optional<int64_t> readAsShown(std::string_view text, const RegionalFormats& formats) {
    const std::string withLongTime = formats.shortDate + ' ' + formats.longTime;
    const std::string withShortTime = formats.shortDate + ' ' + formats.shortTime;
    for (const std::string_view pattern :
         {std::string_view(withLongTime), std::string_view(withShortTime),
          std::string_view(formats.shortDate), std::string_view(formats.longTime),
          std::string_view(formats.shortTime)}) {
        Reader in(text);
        in.skipBlanks();
        PatternParts p;
        if (!readByPattern(in, pattern, p)) continue;
        in.skipBlanks();
        if (!in.atEnd()) continue;
        const bool hasDate = p.day >= 0 || p.month >= 0 || p.year >= 0;
        if (hasDate && (p.day < 0 || p.month < 0 || p.year < 0)) continue;
        if (hasDate && !isValidDate(p.year, p.month, p.day)) continue;
        int hour = std::max(p.hour, 0);
        if (p.twelveHour >= 0) {
            if (hour < 1 || hour > 12) continue;
            hour = hour % 12 + p.twelveHour;
        }
        const int minute = std::max(p.minute, 0), second = std::max(p.second, 0);
        if (hour > 23 || minute > 59 || second > 59) continue;
        const int64_t msOfDay = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000;
        if (!hasDate) {
            if (p.hour < 0) continue;
            return msOfDay;
        }
        return joinDayAndTime(daysFromCivil(p.year, p.month, p.day), msOfDay);
    }
    return std::nullopt;
}

// The text with the digits of other scripts (Arabic-Indic, Persian, full-width) as ASCII
// digits.
std::string withAsciiDigits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const size_t left = text.size() - i;
        if (left >= 2 && b(0) == 0xD9 && b(1) >= 0xA0 && b(1) <= 0xA9) {
            out += static_cast<char>('0' + b(1) - 0xA0);  // U+0660 to U+0669
            i += 1;
        } else if (left >= 2 && b(0) == 0xDB && b(1) >= 0xB0 && b(1) <= 0xB9) {
            out += static_cast<char>('0' + b(1) - 0xB0);  // U+06F0 to U+06F9
            i += 1;
        } else if (left >= 3 && b(0) == 0xEF && b(1) == 0xBC && b(2) >= 0x90 && b(2) <= 0x99) {
            out += static_cast<char>('0' + b(2) - 0x90);  // U+FF10 to U+FF19
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<int64_t> readPlainDateTime(std::string_view text, const RegionalFormats& formats);

}  // namespace

std::string dateText(const CivilDate& date, std::string_view pattern) {
    CivilDateTime t;
    t.date = date;
    return render(pattern, t);
}

std::string timeText(int hour, int minute, int second, std::string_view pattern) {
    CivilDateTime t;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return render(pattern, t);
}

std::string dateTimeText(int64_t ms, const RegionalFormats& formats) {
    const CivilDateTime t = civilFromMilliseconds(ms);
    std::string out = render(formats.shortDate, t);
    if (ms % kMillisecondsPerDay != 0) {
        out += ' ';
        out += render(formats.longTime, t);
    }
    return out;
}

std::optional<int64_t> parseDateTime(std::string_view text, const RegionalFormats& formats) {
    // The CSV reader asks for many fields: an ASCII text is read as it is, without a copy.
    std::string ascii;
    if (std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) {
        ascii = withAsciiDigits(text);
        text = ascii;
    }
    if (const auto value = readPlainDateTime(text, formats)) return value;
    return readAsShown(text, formats);
}

namespace {

std::optional<int64_t> readPlainDateTime(std::string_view text, const RegionalFormats& formats) {
    const char separator = timeSeparator(formats.longTime);
    {
        Reader in(text);
        in.skipBlanks();
        if (const auto day = readDate(in, dateOrder(formats.shortDate))) {
            int64_t msOfDay = 0;
            if (in.skipBlanks() > 0 && !in.atEnd()) {
                const auto time = readTime(in, separator);
                if (!time) return std::nullopt;
                msOfDay = *time;
            }
            in.skipBlanks();
            if (!in.atEnd()) return std::nullopt;
            return joinDayAndTime(*day, msOfDay);
        }
    }
    Reader in(text);
    in.skipBlanks();
    const auto time = readTime(in, separator);
    in.skipBlanks();
    if (!time || !in.atEnd()) return std::nullopt;
    return *time;
}

}  // namespace

}  // namespace varnello
