#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarnex {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;
using ByteSpan = std::span<uint8_t>;

// Plain data whose bytes are its value.
template <class T>
concept PlainRecord = std::is_trivially_copyable_v<T> && !std::is_pointer_v<T> && !requires(T view) {
    view.data();
};

template <PlainRecord T>
ByteView BytesOf(const T& record) {
    return {reinterpret_cast<const uint8_t*>(&record), sizeof record};
}

template <PlainRecord T>
ByteSpan WritableBytesOf(T& record) {
    return {reinterpret_cast<uint8_t*>(&record), sizeof record};
}

inline ByteView TextBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view BytesText(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The record at `offset`, or nothing when the bytes end before it does.
template <PlainRecord T>
std::optional<T> ReadRecord(ByteView bytes, size_t offset = 0) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
    T record;
    std::memcpy(&record, bytes.data() + offset, sizeof record);
    return record;
}

// Zeroes a secret in a way that the optimiser cannot drop.
inline void Wipe(ByteSpan secret) { SecureZeroMemory(secret.data(), secret.size()); }

// Wipes a record, an array, a string or a vector at the end of the scope. A container must not grow in between, or it
// leaves a copy behind.
template <class T>
class WipeOnExit {
public:
    explicit WipeOnExit(T& secret) : m_secret(secret) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() {
        if constexpr (PlainRecord<T>) {
            Wipe(WritableBytesOf(m_secret));
        } else {
            Wipe({reinterpret_cast<uint8_t*>(m_secret.data()), m_secret.size() * sizeof *m_secret.data()});
        }
    }

private:
    T& m_secret;
};

template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <class Other>
    WipingAllocator(const WipingAllocator<Other>&) {}
    bool operator==(const WipingAllocator&) const = default;

    T* allocate(size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* block, size_t count) {
        Wipe({reinterpret_cast<uint8_t*>(block), count * sizeof(T)});
        std::allocator<T>().deallocate(block, count);
    }
};

// For secrets whose number is not known beforehand: every buffer is wiped as the vector lets go of it.
template <class T>
using SecretVector = std::vector<T, WipingAllocator<T>>;

}  // namespace tarnex
