#include "import/ColumnLetters.h"

#include "common/RemoveSpaces.h"

namespace varnello {

int32_t columnLetterToNumber(std::string letters) {
    for (char& c : letters) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    removeSpaces(letters);
    if (letters.empty()) return 0;
    const auto code = [&](size_t i) {
        return static_cast<int32_t>(static_cast<unsigned char>(letters[i]));
    };
    if (letters.size() == 2) return 26 * (code(0) - 64) + (code(1) - 64);
    return code(0) - 64;
}

std::string columnNumberToLetters(int32_t column) {
    std::string letters;
    while (column > 0) {
        const int32_t digit = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

}  // namespace varnello
