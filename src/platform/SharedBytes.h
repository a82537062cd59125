#pragma once

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/Bytes.h"

namespace tarnex {

// Bytes that never change once they are made, so that copies and parts of them can share one buffer.
class SharedBytes {
public:
    SharedBytes() = default;

    // `fill` is handed a buffer of `capacity` bytes, not zeroed, and tells how many it wrote, or nothing when it fails.
    template <class Fill>
    static std::optional<SharedBytes> Make(size_t capacity, Fill fill) {
        const std::shared_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        const std::optional<size_t> size = fill(ByteSpan(buffer.get(), capacity));
        if (!size || *size > capacity) return std::nullopt;
        return SharedBytes({buffer, buffer.get()}, *size);
    }

    static SharedBytes CopyOf(ByteView bytes) {
        return *Make(bytes.size(), [&](ByteSpan buffer) {
            std::ranges::copy(bytes, buffer.begin());
            return bytes.size();
        });
    }

    ByteView View() const { return {m_first.get(), m_first ? m_size : 0}; }
    size_t Size() const { return View().size(); }

    // Nothing when the bytes end before the part does.
    std::optional<SharedBytes> Part(size_t offset, size_t size) const {
        if (offset > Size() || size > Size() - offset) return std::nullopt;
        return SharedBytes({m_first, m_first.get() + offset}, size);
    }

private:
    SharedBytes(std::shared_ptr<const uint8_t> first, size_t size) : m_size(size) {
        if (size > 0) m_first = std::move(first);
    }

    std::shared_ptr<const uint8_t> m_first;
    size_t m_size = 0;
};

}  // namespace tarnex
