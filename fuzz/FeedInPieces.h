#pragma once

// Feeds a COPY reader fuzz input as the server might send it: the first byte gives the size of
// the pieces the rest arrives in. A format error is an answer, not a finding.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lab/CopyBinary.h"

template <class Reader>
void feedInPieces(Reader& reader, const uint8_t* data, size_t size) {
    const size_t piece = 1 + data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        for (size_t at = 0; at < rest.size(); at += piece)
            reader.feed(rest.substr(at, piece));
        reader.finish();
    } catch (const varnello::lab::CopyFormatError&) {
    }
}
