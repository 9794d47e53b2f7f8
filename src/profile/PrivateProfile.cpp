/*
 * Reads and updates INI files as whole texts. Each call reads the file, splits it into raw lines,
 * and sorts them into section headers and key lines with helpers that reading and writing share.
 * Writing rebuilds the line list with the key replaced or inserted, joins it with line feeds, and
 * hands it to an atomic file replacement. Untouched lines keep their bytes, including any carriage
 * return.
 */
#include "profile/PrivateProfile.h"

#include <system_error>
#include <vector>

#include "common/AsciiText.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/WholeFile.h"

namespace varnello {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The lines of a text without their line feeds. A carriage return before the line feed stays
// part of the raw line, so that lines written back keep their ending; parsing ignores it.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // A last line without a line feed is still taken. A text that ends in a line feed gives no
        // empty last line, so joining with '\n' after each line restores it.
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The section name of a "[Name]" line, or nothing.
bool sectionName(std::string_view line, std::string_view& name) {
    line = trim(withoutCarriageReturn(line));
    if (line.empty() || line.front() != '[') return false;
    const size_t close = line.find(']');
    // A header missing its "]" takes the rest of the line as the name. Anything after "]" is
    // ignored, so "[Drift analysis] x" names "Drift analysis".
    name =
        trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// The key and raw value of a "Key=Value" line, or nothing.
bool keyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    line = withoutCarriageReturn(line);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    // Only the first "=" splits the line, so a value may hold further "=" signs. The value keeps
    // its blanks here; profileValue trims them.
    key = trim(line.substr(0, eq));
    value = line.substr(eq + 1);
    return true;
}

std::string readFile(const std::filesystem::path& file, bool& exists) {
    FileRead status;
    const FileBytes bytes = readWholeFile(file, status);
    // Only CannotOpen counts as a missing file; in every other case the text is used as read.
    exists = status != FileRead::CannotOpen;
    return std::string(bytes.text());
}

// Values stay on their line.
std::string oneLine(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

}  // namespace

std::string profileValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view defaultValue) {
    bool inSection = false;
    // The first matching key wins. If the first section of that name lacks the key, later sections
    // of the same name are searched too, because each header resets inSection.
    for (std::string_view line : splitLines(text)) {
        std::string_view name;
        if (sectionName(line, name)) {
            inSection = equalsIgnoringAsciiCase(name, section);
            continue;
        }
        std::string_view lineKey, value;
        if (!inSection || !keyValue(line, lineKey, value) || !equalsIgnoringAsciiCase(lineKey, key))
            continue;
        value = trim(value);
        // Quotes are removed only when the same kind encloses the value, so 'a" stays whole.
        // Blanks inside the quotes are kept.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value.substr(0, PrivateProfile::kMaxValueLength));
    }
    return std::string(defaultValue);
}

std::string profileWithValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
    const std::vector<std::string_view> lines = splitLines(text);
    // Carriage returns and line feeds in the value become blanks so the new entry stays on one
    // line. The key is written as passed, not in the letter case found in the file.
    const std::string newLine = std::string(key) + "=" + oneLine(value);
    std::vector<std::string> out;
    out.reserve(lines.size() + 2);
    bool inSection = false, sectionFound = false, written = false;
    // Starts just after the header and moves past each non-blank line of the section. A new key
    // therefore goes after the last filled line, before the blank lines that lead to the next
    // header.
    size_t lastInSection = 0;  // index in out after which a new key goes
    for (std::string_view line : lines) {
        std::string_view name;
        if (sectionName(line, name)) {
            // The section ends at the next header, so a key it lacks is inserted there.
            if (inSection && !written) {
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(lastInSection), newLine);
                written = true;
            }
            // Once the value is written, later sections of the same name are not entered, and a
            // duplicate key in them stays untouched.
            inSection = !written && equalsIgnoringAsciiCase(name, section);
            if (inSection) {
                sectionFound = true;
                // The +1 accounts for the header, which is pushed just below; in a section with no
                // filled lines the key goes right after the header.
                lastInSection = out.size() + 1;
            }
            out.emplace_back(line);
            continue;
        }
        std::string_view lineKey, lineValue;
        // Only the first matching key line is replaced. The new line has no carriage return, even
        // in a file whose lines end with one.
        if (inSection && !written && keyValue(line, lineKey, lineValue) &&
            equalsIgnoringAsciiCase(lineKey, key)) {
            out.push_back(newLine);
            written = true;
            continue;
        }
        out.emplace_back(line);
        if (inSection && !trim(withoutCarriageReturn(line)).empty()) lastInSection = out.size();
    }
    // The matching section ran to the end of the file, so the key goes after its last filled line.
    if (inSection && !written) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(lastInSection), newLine);
    }
    // A missing section is appended at the end, together with its key.
    if (!sectionFound) {
        out.push_back("[" + std::string(section) + "]");
        out.push_back(newLine);
    }
    std::string result;
    for (const std::string& line : out) {
        result += line;
        result += '\n';
    }
    return result;
}

std::string PrivateProfile::readString(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const {
    bool exists = false;
    const std::string text = readFile(file_, exists);
    if (!exists) return std::string(defaultValue);
    return profileValue(text, section, key, defaultValue);
}

bool PrivateProfile::writeString(std::string_view section, std::string_view key,
                                 std::string_view value) const {
    bool exists = false;
    const std::string text = readFile(file_, exists);
    std::error_code error;
    // A file that exists but cannot be opened is left alone rather than replaced by one holding
    // only this key.
    if (!exists && std::filesystem::exists(file_, error)) return false;  // there but unreadable
    const std::string updated = profileWithValue(text, section, key, value);

    try {
        // The new text is built in full first. A failure reported as Error leaves the old file in
        // place and gives false.
        replaceFileAtomically(file_, [&](ByteSink& sink) { sink.write(updated); });
    } catch (const Error&) {
        return false;
    }
    return true;
}

}  // namespace varnello
