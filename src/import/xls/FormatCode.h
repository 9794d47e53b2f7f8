#pragma once

// The parts of a compiled number format: the tokens of a format code and the sections they
// form. Internal to the number formats.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello::xls {

enum class TokenKind : uint8_t {
    Literal,
    General,
    TextAt,
    Digit0,
    DigitHash,
    DigitQuestion,
    Point,
    Comma,
    Percent,
    Exponent,
    Slash,
    Year,
    Month,
    Minute,
    Day,
    Hour,
    Second,
    SubSecond,
    AmPm,
    ElapsedHours,
    ElapsedMinutes,
    ElapsedSeconds,
};

struct Token {
    TokenKind kind = TokenKind::Literal;
    uint8_t count = 0;  // letters of a date code, digits of a fraction of a second
    std::string text;   // literal text; the AM/PM code as written; the exponent's sign
};

enum class SectionKind : uint8_t { Number, Date, Text, Unsupported };

// The two digits a slot of a date picture shows; a year of four digits takes two slots.
enum class DateDigits : uint8_t { Century, YearOfCentury, Month, Day, Hour, Minute, Second };

// Where two digits of a date picture go.
struct DateSlot {
    DateDigits digits = DateDigits::YearOfCentury;
    uint8_t offset = 0;
};

// A numeric date section whose fields all have a fixed width, as its text with zeros where the
// fields go: a date is written by copying the text whole and putting each field's digits at
// its place, without walking the tokens.
constexpr size_t kDatePictureLength = 32;
struct DatePicture {
    std::array<char, kDatePictureLength> text{};
    uint8_t length = 0;
    std::vector<DateSlot> slots;
    bool calendar = false;  // shows a year, a month or a day
};

// One section of a format code (codes have up to four, split at semicolons).
struct FormatSection {
    std::vector<Token> tokens;
    SectionKind kind = SectionKind::Number;
    int intPlaceholders = 0;
    int fracPlaceholders = 0;
    int expPlaceholders = 0;
    bool thousands = false;
    int scaleThousands = 0;  // trailing commas: divide by 1000 each
    int percent = 0;
    bool exponent = false;
    int subSecondDigits = 0;
    bool twelveHour = false;
    // A number section of the plain shape ("0.00", "#,##0.000", "0%"): literal text, whole
    // placeholders with every "#" before every "0", a point with only "0"s after it, literal
    // text. Such a section is shown without walking its tokens.
    bool plain = false;
    bool plainPoint = false;  // the plain shape shows the decimal point
    int wholeZeros = 0;       // the "0" placeholders of the whole part
    std::string prefix, suffix;
    // The section is "General" alone: the number is shown as General, with its minus.
    bool generalOnly = false;
    // A date section of numeric fields (years, months and days as digits, hours, minutes,
    // seconds) and short literals: written into one buffer of kNumericDateLength bytes.
    bool numericDate = false;
    size_t numericDateLength = 0;  // the most bytes its text takes
    // A numeric date section whose fields are of fixed width and whose text fits
    // kDatePictureLength bytes.
    std::optional<DatePicture> datePicture;
};

constexpr size_t kNumericDateLength = 64;

bool isDigitKind(TokenKind kind);

// Splits a format code into its sections at the semicolons outside quotes, escapes and
// brackets.
std::vector<std::string_view> splitSections(std::string_view code);

// The tokens of one section; hasCondition is set when the section has a condition ("[<0]").
std::vector<Token> tokenizeSection(std::string_view code, bool& hasCondition);

// Decides what a section shows (dates and times, numbers, text) and sorts its tokens: in a
// date section "m" after hours or before seconds becomes minutes; in a number section the
// placeholders are counted and the commas become thousands separators or scaling.
FormatSection classifySection(std::vector<Token> tokens);

}  // namespace varnello::xls
