#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "common/IsoDateText.h"
#include "common/RegionalNumbers.h"
#include "import/csv/CsvReader.h"
#include "import/csv/CsvValues.h"

namespace varnello::csv {

namespace {

constexpr size_t kSampleBytes = 64 * 1024;
constexpr size_t kSampleRecords = 100;

// The fields of the first records of a text split at a delimiter, outside quotes; quoted
// fields without their outer quotes (doubled quotes left doubled). A record cut by the end of
// the sample is left out unless the text ends there.
std::vector<std::vector<std::string_view>> sampleRecords(std::string_view text, char delimiter) {
    const bool cut = text.size() > kSampleBytes;
    if (cut) text = text.substr(0, kSampleBytes);
    std::vector<std::vector<std::string_view>> records;
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < text.size() && records.size() < kSampleRecords) {
        size_t start = pos, end;
        if (text[pos] == '"') {
            ++start;
            ++pos;
            while (true) {
                pos = text.find('"', pos);
                if (pos == std::string_view::npos) return records;  // open to the end
                if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    pos += 2;
                    continue;
                }
                end = pos++;
                break;
            }
            while (pos < text.size() && text[pos] != delimiter && text[pos] != '\n' &&
                   text[pos] != '\r')
                ++pos;
        } else {
            while (pos < text.size() && text[pos] != delimiter && text[pos] != '\n' &&
                   text[pos] != '\r')
                ++pos;
            end = pos;
        }
        fields.push_back(text.substr(start, end - start));
        if (pos < text.size() && text[pos] == delimiter) {
            ++pos;
            if (pos < text.size()) continue;
            fields.emplace_back();
        }
        if (pos >= text.size() && cut) break;
        if (pos < text.size() && text[pos] == '\r') {
            ++pos;
            if (pos < text.size() && text[pos] == '\n') ++pos;
        } else if (pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
        // Blank lines say nothing of the delimiter.
        if (fields.size() > 1 || !fields.front().empty()) records.push_back(std::move(fields));
        fields.clear();
    }
    return records;
}

// Whether a field has a value of a known kind with this decimal separator.
bool isTyped(std::string_view field, char decimalSeparator) {
    field = trimBlanks(field);
    return field.empty() || ValueReader::isNumber(field, decimalSeparator) ||
           parseIsoDateTime(field).has_value();
}

}  // namespace

// The delimiter is the candidate whose records most often have the same number of fields,
// at least two (its pattern score: the share of records with the most common count), weighed
// by the share of fields that are empty, numbers or ISO dates when split by it (its type
// score, so that decimal commas do not pass for delimiters); ties go to tab, then semicolon,
// then comma. Without any candidate giving two fields the text is one column, and comma
// stands. The decimal separator is the comma when the delimiter is not, and more fields are
// numbers with a decimal comma than with a decimal point.
CsvDialect detectDialect(std::string_view utf8) {
    CsvDialect best;
    double bestScore = 0;
    for (const char delimiter : {'\t', ';', ','}) {
        const auto records = sampleRecords(utf8, delimiter);
        if (records.empty()) continue;
        std::map<size_t, size_t> counts;
        for (const auto& record : records)
            ++counts[record.size()];
        const auto common =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second != b.second ? a.second < b.second : a.first < b.first;
            });
        if (common->first < 2) continue;
        const double pattern =
            static_cast<double>(common->second) / static_cast<double>(records.size());
        size_t fields = 0, typed = 0;
        for (const auto& record : records) {
            for (std::string_view field : record) {
                ++fields;
                if (isTyped(field, '.') || (delimiter != ',' && isTyped(field, ','))) ++typed;
            }
        }
        const double score =
            pattern * (1.0 + static_cast<double>(typed) / static_cast<double>(fields));
        if (score > bestScore + 1e-9) {
            bestScore = score;
            best.delimiter = delimiter;
        }
    }
    if (best.delimiter != ',') {
        size_t commas = 0, points = 0;
        for (const auto& record : sampleRecords(utf8, best.delimiter)) {
            for (std::string_view field : record) {
                field = trimBlanks(field);
                if (field.find(',') != std::string_view::npos && ValueReader::isNumber(field, ','))
                    ++commas;
                if (field.find('.') != std::string_view::npos && ValueReader::isNumber(field, '.'))
                    ++points;
            }
        }
        if (commas > points) best.decimalSeparator = ',';
    }
    return best;
}

}  // namespace varnello::csv
