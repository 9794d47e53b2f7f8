/*
 * Parses a spreadsheet number format code into typed sections. splitSections cuts the code at
 * semicolons that stand outside quotes, escapes and brackets; tokenizeSection turns one section
 * into tokens, merging neighbouring literal text; classifySection then decides from the tokens
 * whether the section shows a date or a number. Date sections have their punctuation turned into
 * literals and one- or two-letter m fields settled as month or minute, and they get a fixed-width
 * picture when only numeric fields appear. Number sections have their placeholders counted by
 * part, their commas resolved into grouping, scaling or literal text, and a simple shape recorded
 * when one fits.
 */
#include "import/xls/FormatCode.h"

#include <algorithm>

namespace varnello::xls {

namespace {

bool startsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
    // Only the text side is lowercased, so prefix must be written in lowercase; every caller
    // passes at below the text's size.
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
    // Counts the start byte plus the 10xxxxxx continuation bytes after it; for é, bytes C3 A9,
    // that gives 2.
    size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

void addLiteral(std::vector<Token>& tokens, std::string_view text) {
    // Neighbouring literal text is merged into one token, so a quoted text followed by an escaped
    // character reaches findPlainShape as a single prefix or suffix.
    if (!tokens.empty() && tokens.back().kind == TokenKind::Literal) {
        tokens.back().text += text;
    } else {
        tokens.push_back({TokenKind::Literal, 0, std::string(text)});
    }
}

// Month counts even though classifyDate may turn it into Minute; literals and number tokens do
// not.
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

// A bracketed tag at i: elapsed hours, minutes or seconds, a currency, a condition; colours
// and other tags change nothing in the text. Returns where the code goes on.
size_t readBracket(std::string_view code, size_t i, std::vector<Token>& tokens,
                   bool& hasCondition) {
    const size_t close = code.find(']', i + 1);
    // An unclosed bracket runs to the end of the code, and the returned position then lies past
    // the end, which ends the caller's loop.
    const size_t end = close == std::string_view::npos ? code.size() : close;
    const std::string_view inner = code.substr(i + 1, end - i - 1);
    if (inner.empty()) return end + 1;
    const char first = static_cast<char>(inner[0] | 0x20);
    // The case-blind same-letter test accepts [h], [HH] or [mmm] as elapsed units, with the run
    // length as count up to 255; a mixed tag such as [hm] adds nothing.
    const bool sameLetter = std::all_of(
        inner.begin(), inner.end(), [&](char x) { return static_cast<char>(x | 0x20) == first; });
    if (sameLetter && (first == 'h' || first == 'm' || first == 's')) {
        const TokenKind kind = first == 'h'   ? TokenKind::ElapsedHours
                               : first == 'm' ? TokenKind::ElapsedMinutes
                                              : TokenKind::ElapsedSeconds;
        tokens.push_back({kind, static_cast<uint8_t>(std::min<size_t>(inner.size(), 255)), {}});
    } else if (inner[0] == '$') {
        // A currency or locale tag: [$€-407] shows "€", [$-409] nothing.
        const size_t dash = inner.find('-');
        // The text between $ and the first dash is the shown symbol: in [$€-407] the inner dash is
        // at byte 4 (€ takes three bytes), giving substr(1, 3); without a dash the rest is taken.
        addLiteral(tokens, inner.substr(1, dash == std::string_view::npos ? std::string_view::npos
                                                                          : dash - 1));
    } else if (inner[0] == '<' || inner[0] == '>' || inner[0] == '=') {
        // Only the flag is set; the condition adds no token.
        hasCondition = true;
    }
    return end + 1;
}

// A point at i: after seconds, ".0" to ".000" are fractions of a second, otherwise the
// decimal point. Returns where the code goes on.
size_t readPoint(std::string_view code, size_t i, std::vector<Token>& tokens) {
    // Any earlier seconds token counts, not only an adjacent one: "ss.00" gives a SubSecond token
    // of count 2, while "0.00" gives a Point.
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
        return i;
    }
    tokens.push_back({TokenKind::Point, 0, {}});
    return i + 1;
}

void classifyDate(FormatSection& section) {
    std::vector<Token>& tokens = section.tokens;
    // The kind starts as Date and drops to Unsupported on a digit placeholder, exponent, General
    // or @, but the loop goes on so the other tokens are still rewritten.
    section.kind = SectionKind::Date;
    for (size_t t = 0; t < tokens.size(); ++t) {
        Token& token = tokens[t];
        if (isDigitKind(token.kind) || token.kind == TokenKind::Exponent ||
            token.kind == TokenKind::General || token.kind == TokenKind::TextAt) {
            section.kind = SectionKind::Unsupported;
        }
        if (token.kind == TokenKind::AmPm) section.twelveHour = true;
        if (token.kind == TokenKind::SubSecond) {
            // At most three sub-second digits are kept and the largest count in the section wins,
            // so ss.00000 counts as 3.
            section.subSecondDigits =
                std::max<int>(section.subSecondDigits, std::min<int>(token.count, 3));
        }
        if (token.kind == TokenKind::Slash || token.kind == TokenKind::Point ||
            token.kind == TokenKind::Comma || token.kind == TokenKind::Percent) {
            const char* text = token.kind == TokenKind::Slash   ? "/"
                               : token.kind == TokenKind::Point ? "."
                               : token.kind == TokenKind::Comma ? ","
                                                                : "%";
            // Punctuation has no numeric meaning in a date, so it becomes literal text, which the
            // month or minute search below then skips.
            token = {TokenKind::Literal, 0, text};
        }
        if (token.kind != TokenKind::Month) continue;
        // "m" means minutes right after hours or right before seconds.
        TokenKind before = TokenKind::Literal, after = TokenKind::Literal;
        // The nearest date token on each side is found past any literals, so in "h:mm" the colon
        // does not hide the hour.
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
        // Only one- or two-letter runs can be minutes: "h:mm" and "mm:ss" give minutes, while
        // "mmm" and the mm in "dd/mm" stay months.
        if (token.count <= 2 &&
            (before == TokenKind::Hour || before == TokenKind::ElapsedHours ||
             after == TokenKind::Second || after == TokenKind::ElapsedSeconds)) {
            token.kind = TokenKind::Minute;
        }
    }
}

void findPlainShape(FormatSection& section) {
    // A plain shape is an optional literal prefix, whole digits with any # before the first 0, an
    // optional point with 0 decimals, and an optional literal suffix; any other token returns
    // early and leaves plain unset.
    enum class Part { Prefix, Whole, Decimals, Suffix } part = Part::Prefix;
    for (const Token& token : section.tokens) {
        switch (token.kind) {
            case TokenKind::Literal:
                if (part == Part::Prefix) {
                    // A literal before any digit is the prefix; one after digits ends the number
                    // as the suffix, and a second suffix stops the shape.
                    section.prefix = token.text;
                } else if (part != Part::Suffix) {
                    part = Part::Suffix;
                    section.suffix = token.text;
                } else {
                    return;
                }
                break;
            case TokenKind::DigitHash:
                // # may lead the whole part but not follow a 0: "#,##0" (its comma already taken
                // as grouping) passes, "0#" does not.
                if (part > Part::Whole || section.wholeZeros > 0) return;
                part = Part::Whole;
                break;
            case TokenKind::Digit0:
                if (part == Part::Prefix) part = Part::Whole;
                if (part == Part::Whole) {
                    ++section.wholeZeros;
                } else if (part != Part::Decimals) {
                    return;
                }
                break;
            case TokenKind::Point:
                if (part != Part::Whole) return;
                part = Part::Decimals;
                section.plainPoint = true;
                break;
            default:
                return;
        }
    }
    // Traced: "#,##0.00" leaves # # # 0 . 0 0, giving wholeZeros 1 and plainPoint, so plain holds;
    // "0%" leaves 0 and the literal %, which becomes the suffix.
    section.plain = section.intPlaceholders > 0 && !section.exponent;
}

// The picture of a numeric date section, or nothing where a field of one letter may show one
// digit or two, or where the text would not fit the picture.
std::optional<DatePicture> datePictureOf(const FormatSection& section) {
    // Each numeric field becomes a slot of two '0' characters in a fixed text, with literals
    // copied between: where it fits, "dd.mm.yyyy" gives 00.00.0000 with Day at 0, Month at 3,
    // Century at 6, YearOfCentury at 8 and length 10.
    DatePicture picture;
    size_t length = 0;
    for (const Token& token : section.tokens) {
        if (token.kind == TokenKind::Literal) {
            if (length + token.text.size() > kDatePictureLength) return std::nullopt;
            std::copy(token.text.begin(), token.text.end(), picture.text.begin() + length);
            length += token.text.size();
            continue;
        }
        // A one-letter field may show one digit or two, which a fixed slot cannot; years are
        // exempt since y and yy both take the two-digit year of century.
        if (token.kind != TokenKind::Year && token.count < 2) return std::nullopt;
        std::vector<DateDigits> pairs;
        switch (token.kind) {
            case TokenKind::Year:
                if (token.count > 2) pairs.push_back(DateDigits::Century);
                pairs.push_back(DateDigits::YearOfCentury);
                break;
            case TokenKind::Month:
                pairs.push_back(DateDigits::Month);
                break;
            case TokenKind::Day:
                pairs.push_back(DateDigits::Day);
                break;
            case TokenKind::Hour:
                pairs.push_back(DateDigits::Hour);
                break;
            case TokenKind::Minute:
                pairs.push_back(DateDigits::Minute);
                break;
            // findNumericDate lets only literals, Year, Month, Day, Hour, Minute and Second
            // through, so only Second reaches this case.
            default:
                pairs.push_back(DateDigits::Second);
                break;
        }
        // All pairs of the token are checked at once, so a four-digit year never half fits.
        if (length + 2 * pairs.size() > kDatePictureLength) return std::nullopt;
        for (DateDigits digits : pairs) {
            picture.slots.push_back({digits, static_cast<uint8_t>(length)});
            picture.text[length++] = '0';
            picture.text[length++] = '0';
        }
        // calendar records whether any field needs the calendar date and not only the time of day.
        picture.calendar = picture.calendar || token.kind == TokenKind::Year ||
                           token.kind == TokenKind::Month || token.kind == TokenKind::Day;
    }
    picture.length = static_cast<uint8_t>(length);
    return picture;
}

// Whether a date section shows only numeric fields and literals, and how long its text can
// grow: four digits for a long year, two for every other field, the literals as written.
void findNumericDate(FormatSection& section) {
    size_t length = 0;
    for (const Token& token : section.tokens) {
        switch (token.kind) {
            case TokenKind::Literal:
                length += token.text.size();
                break;
            case TokenKind::Year:
                length += token.count > 2 ? 4 : 2;
                break;
            case TokenKind::Hour:
            case TokenKind::Minute:
            case TokenKind::Second:
                length += 2;
                break;
            case TokenKind::Month:
            case TokenKind::Day:
                if (token.count > 2) return;  // names
                length += 2;
                break;
            default:
                // Am/pm, sub-second and elapsed tokens leave the section non-numeric.
                return;
        }
    }
    // Traced: "dd.mm.yyyy" counts 2 + 1 + 2 + 1 + 4 = 10, and the picture is built only when that
    // length fits kNumericDateLength.
    section.numericDate = !section.twelveHour && length <= kNumericDateLength;
    section.numericDateLength = length;
    if (section.numericDate) section.datePicture = datePictureOf(section);
}

void classifyNumber(FormatSection& section) {
    std::vector<Token>& tokens = section.tokens;
    // A number section: sort the placeholders into whole part, decimals and exponent, and
    // the commas into thousands separators and scaling.
    bool seenPoint = false;
    // Tokens are copied to kept as they are sorted, so commas taken as grouping or scaling vanish
    // and demoted points, commas and exponents become literal text.
    std::vector<Token> kept;
    kept.reserve(tokens.size());
    for (size_t t = 0; t < tokens.size(); ++t) {
        const Token& token = tokens[t];
        switch (token.kind) {
            case TokenKind::Digit0:
            case TokenKind::DigitHash:
            case TokenKind::DigitQuestion:
                // A placeholder counts toward the exponent once one has been seen, else toward the
                // decimals after the point, else toward the whole part.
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
                // Only the first point before any exponent is the decimal point; in "0.0.0" the
                // second point shows as text.
                if (seenPoint || section.exponent) {
                    addLiteral(kept, ".");
                } else {
                    seenPoint = true;
                    kept.push_back(token);
                }
                break;
            case TokenKind::Comma: {
                // Neighbours are read from the original tokens, so a comma already dropped from
                // kept still counts as the previous token.
                const bool afterDigit = t > 0 && isDigitKind(tokens[t - 1].kind);
                const bool beforeDigit = t + 1 < tokens.size() && isDigitKind(tokens[t + 1].kind);
                // Grouping needs a place before the point, a digit already in the whole part and
                // another right after, as in "#,##0".
                if (!seenPoint && !section.exponent && section.intPlaceholders > 0 && beforeDigit) {
                    section.thousands = true;
                } else if (!section.exponent &&
                           (afterDigit || (t > 0 && tokens[t - 1].kind == TokenKind::Comma &&
                                           section.scaleThousands > 0)) &&
                           !beforeDigit) {
                    // Scaling needs a digit or a scaling comma right before and no digit right
                    // after: "0,," gives scaleThousands 2, while ",0" at the start stays a literal
                    // comma.
                    ++section.scaleThousands;
                } else {
                    addLiteral(kept, ",");
                }
                break;
            }
            case TokenKind::Percent:
                // The percent is counted and also kept as literal text, so its sign still shows.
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
    // The shape is sought only while the kind is still Number, that is when no slash or @ changed
    // it.
    if (section.kind == SectionKind::Number) findPlainShape(section);
}

}  // namespace

bool isDigitKind(TokenKind k) {
    return k == TokenKind::Digit0 || k == TokenKind::DigitHash || k == TokenKind::DigitQuestion;
}

// Splits at ';' outside quoted text, bracketed tags and the byte after a backslash, underscore or
// star, so 0;"a;b" gives two sections. There is always at least one section, and a trailing ';'
// adds an empty one.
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

std::vector<Token> tokenizeSection(std::string_view code, bool& hasCondition) {
    std::vector<Token> tokens;
    size_t i = 0;
    // countRun takes the whole run of one letter in either case but stops counting at 255.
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
            // An unclosed quote takes the rest of the section as literal text.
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
            // An underscore reserves the width of the next character: the character is dropped and
            // one space shown in its place.
            ++i;
            if (i < code.size()) i += codePointLength(code, i);
            addLiteral(tokens, " ");
        } else if (c == '*') {
            // A star's fill character is dropped altogether.
            ++i;
            if (i < code.size()) i += codePointLength(code, i);
        } else if (c == '[') {
            i = readBracket(code, i, tokens, hasCondition);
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
            i = readPoint(code, i, tokens);
        } else if (c == ',') {
            tokens.push_back({TokenKind::Comma, 0, {}});
            ++i;
        } else if (c == '%') {
            tokens.push_back({TokenKind::Percent, 0, {}});
            ++i;
        } else if (lower == 'e' && i + 1 < code.size() &&
                   (code[i + 1] == '+' || code[i + 1] == '-')) {
            // E+ or e- starts a scientific exponent with its sign kept as text; since this test
            // comes before the year letters, only an e without a sign is a year.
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
            // An e run counts as a four-digit year whatever its length.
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
            // The original case of the marker is kept in the text, and the count 5 or 3 tells the
            // two forms apart.
            tokens.push_back({TokenKind::AmPm, 5, std::string(code.substr(i, 5))});
            i += 5;
        } else if (startsWithNoCase(code, i, "a/p")) {
            tokens.push_back({TokenKind::AmPm, 3, std::string(code.substr(i, 3))});
            i += 3;
        } else {
            // Anything else, a multibyte character included, is copied whole as literal text.
            const size_t n = codePointLength(code, i);
            addLiteral(tokens, code.substr(i, n));
            i += n;
        }
    }
    return tokens;
}

FormatSection classifySection(std::vector<Token> tokens) {
    FormatSection section;
    section.tokens = std::move(tokens);
    // A single date token, such as one m, makes the whole section a date section.
    const bool hasDate = std::any_of(section.tokens.begin(), section.tokens.end(),
                                     [](const Token& t) { return isDateKind(t.kind); });
    if (hasDate) {
        classifyDate(section);
        // findNumericDate runs only when classifyDate kept the Date kind.
        if (section.kind == SectionKind::Date) findNumericDate(section);
    } else {
        classifyNumber(section);
        // generalOnly marks a number section that is the General keyword alone, with no percent or
        // scaling.
        section.generalOnly = section.kind == SectionKind::Number && section.tokens.size() == 1 &&
                              section.tokens[0].kind == TokenKind::General &&
                              section.percent == 0 && section.scaleThousands == 0;
    }
    return section;
}

}  // namespace varnello::xls
