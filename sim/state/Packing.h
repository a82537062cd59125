// How the simulated machine turns a structure into bytes: numbers, and texts behind their length.
#pragma once

#include <string>
#include <utility>

#include "platform/Bytes.h"

namespace sim {

struct Packer {
    void Number(uint32_t value) { bytes += tarnex::BytesText(tarnex::BytesOf(value)); }
    void Text(std::string_view text) {
        Number(static_cast<uint32_t>(text.size()));
        bytes += text;
    }

    std::string bytes;
};

// Once the bytes have run out, `ok` is false and everything reads as zero or empty.
struct Unpacker {
    uint32_t Number() { return tarnex::ReadRecord<uint32_t>(tarnex::TextBytes(Take(sizeof(uint32_t)))).value_or(0); }
    std::string Text() { return std::string(Take(Number())); }

    std::string_view Take(size_t count) {
        ok = ok && count <= rest.size();
        if (!ok) return {};
        return std::exchange(rest, rest.substr(count)).substr(0, count);
    }

    std::string_view rest;
    bool ok = true;
};

}  // namespace sim
