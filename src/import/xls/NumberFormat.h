#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnello::xls {

// Regional settings for displayed numbers and the short date of the built-in date format.
struct FormatOptions {
    char decimalSeparator = '.';
    char thousandsSeparator = ',';
    std::string shortDate = "m/d/yyyy";  // in format-code letters
};

// A compiled number format code ("0.00", "#,##0", "0%", "d-mmm-yy h:mm", ...). Handled:
// General, digit placeholders with thousands separators and scaling commas, percentages,
// scientific notation, literal text, and the date and time codes with elapsed times and
// fractions of seconds. Fractions and conditions fall back to General.
class NumberFormat {
  public:
    NumberFormat();  // General
    static NumberFormat compile(std::string_view code);
    // The code of a built-in format number, or empty when the number has none.
    static std::string_view builtinCode(uint16_t number, const FormatOptions& options);

    // Whether numbers are shown as dates or times.
    bool isDate() const { return isDate_; }
    // Appends the displayed text of a number; date1904 selects the 1904 date system.
    void render(double value, bool date1904, const FormatOptions& options, std::string& out) const;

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
    struct Section {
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
    };

  private:
    std::vector<Section> sections_;
    bool isDate_ = false;
};

// Appends a number in the General format: up to 11 characters besides the sign, in
// scientific notation when it would not fit or is very small.
void appendGeneral(double value, char decimalSeparator, std::string& out);

}  // namespace varnello::xls
