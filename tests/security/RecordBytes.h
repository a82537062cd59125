// Places and reads the bytes of records by offset, so that a test does not depend on the declarations that it checks.
#pragma once

#include <string>

#include "platform/Text.h"
#include "tests/support/Test.h"

namespace tarnex::test {

inline void Put(ByteSpan record, size_t offset, std::string_view bytes) {
    std::ranges::copy(bytes, record.subspan(offset, bytes.size()).begin());
}

inline void Put(ByteSpan record, size_t offset, uint32_t value) { Put(record, offset, BytesText(BytesOf(value))); }

inline std::string At(ByteView record, size_t offset, size_t size) {
    return std::string(BytesText(record.subspan(offset, size)));
}

inline std::string Padded(std::string text, size_t size) {
    text.resize(size);
    return text;
}

// The bytes of an ASCII text in UTF-16.
inline std::string Utf16(std::string_view ascii) {
    std::string bytes;
    for (const char character : ascii) bytes += {character, '\0'};
    return bytes;
}

// Letters that differ from place to place, ending in a terminator.
inline std::string Letters(size_t seed, size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i + 1 < size; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        text[i] = static_cast<char>('A' + (seed >> 33) % 26);
    }
    return text;
}

inline testing::AssertionResult SameBytes(ByteView actual, ByteView expected) {
    const auto [left, right] = std::ranges::mismatch(actual, expected);
    if (left == actual.end() && right == expected.end()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the first difference is at offset " << left - actual.begin();
}

}  // namespace tarnex::test
