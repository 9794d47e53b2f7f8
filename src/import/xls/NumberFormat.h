#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnello::xls {

struct FormatSection;

// Regional settings for displayed numbers and the short date of the built-in date format.
struct FormatOptions {
    char decimalSeparator = '.';
    char thousandsSeparator = ',';
    std::string shortDate = "m/d/yyyy";  // in format-code letters
};

// The most bytes NumberFormat::renderShort writes.
constexpr size_t kShortTextLength = 64;

// The most bytes writeGeneralFixed and NumberFormat::renderInPlace write: what a string holds in
// its own storage, so that the displayed texts of most cells are written straight into it.
constexpr size_t kInPlaceTextLength = 15;

// A compiled number format code ("0.00", "#,##0", "0%", "d-mmm-yy h:mm", ...). Handled:
// General, digit placeholders with thousands separators and scaling commas, percentages,
// scientific notation, literal text, and the date and time codes with elapsed times and
// fractions of seconds. Fractions and conditions fall back to General.
class NumberFormat {
  public:
    NumberFormat();  // General
    NumberFormat(const NumberFormat&);
    NumberFormat(NumberFormat&&) noexcept;
    NumberFormat& operator=(const NumberFormat&);
    NumberFormat& operator=(NumberFormat&&) noexcept;
    ~NumberFormat();
    static NumberFormat compile(std::string_view code);
    // The code of a built-in format number, or empty when the number has none.
    static std::string_view builtinCode(uint16_t number, const FormatOptions& options);

    // Whether every number shows in General: renderShort is writeGeneralFixed then.
    bool isGeneral() const { return isGeneral_; }
    // Whether numbers are shown as dates or times.
    bool isDate() const { return isDate_; }
    // Appends the displayed text of a number; date1904 selects the 1904 date system.
    void render(double value, bool date1904, const FormatOptions& options, std::string& out) const;
    // Writes the displayed text at out (kShortTextLength bytes) where it is short and found
    // without the general walk: General in plain notation, sections of the plain shape
    // ("0.000") and dates of numeric fields. Returns its end (never out itself, the text is
    // never empty), or nullptr where render must show the number.
    char* renderShort(double value, bool date1904, const FormatOptions& options, char* out) const;
    // renderShort where it writes no more than kInPlaceTextLength bytes; nullptr otherwise.
    char* renderInPlace(double value, bool date1904, const FormatOptions& options, char* out) const;

  private:
    // renderShort into `room` bytes.
    char* renderWithin(double value, bool date1904, const FormatOptions& options, char* out,
                       size_t room) const;
    // The section that shows a value and whether it adds the minus; nullptr where General
    // shows it (no number section, or a value not finite).
    const FormatSection* sectionFor(double value, bool& withMinus) const;

    std::vector<FormatSection> sections_;  // see FormatCode.h
    size_t numberSections_ = 0;            // the sections before any for texts, up to 3
    bool isDate_ = false;
    bool isGeneral_ = false;
};

// Appends a number in the General format: up to 11 characters besides the sign, in
// scientific notation when it would not fit or is very small.
void appendGeneral(double value, char decimalSeparator, std::string& out);

// General without scientific notation, in integer arithmetic, written at out
// (kInPlaceTextLength bytes at most): zero, whole numbers and 10^-5 <= |value| < 10^11. nullptr
// for other values, and where fifteenDigits cannot be certain or the rounding carries into a
// twelfth digit.
char* writeGeneralFixed(double value, char decimalSeparator, char* out);

// appendGeneral from the decimal digits of the value alone, without its integer arithmetic:
// what that arithmetic must agree with.
void appendGeneralFromDigits(double value, char decimalSeparator, std::string& out);

}  // namespace varnello::xls
