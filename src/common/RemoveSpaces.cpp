/*
 * Erases every space from the string in place with erase-remove.
 */
#include "common/RemoveSpaces.h"

#include <algorithm>

namespace varnello {

void removeSpaces(std::string& text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
}

}  // namespace varnello
