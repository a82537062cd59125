#pragma once

#include <cstdint>

namespace tarnex {

// The suite's two feature masks, as they were at construction. Most bits belong to its other programs and are known
// here only by number.
class FeatureSet {
public:
    FeatureSet();

    bool IsAutoImportDisabled() const { return Bit(FeatureSet1, 5); }

    template <unsigned N>
    bool Feature1() const {
        static_assert(N <= 24);
        // Bit 1 implies bit 0.
        return Bit(FeatureSet1, N) || (N == 0 && Bit(FeatureSet1, 1));
    }

    template <unsigned N>
    bool Feature2() const {
        static_assert(Bit(kOptOut2 | kOptIn2, N));
        return Bit(FeatureSet2, N) != Bit(kOptOut2, N);
    }

    bool Feature2Bit4Or21() const { return Feature2<4>() || Feature2<21>(); }

    // Features that can no longer be configured.
    bool AlwaysOff() const { return false; }
    bool AlwaysOn() const { return true; }

private:
    // In the second mask, bits 0 to 4, 7, 8 and 16 switch their feature off; bits 9 and 17 to 22 switch theirs on.
    static constexpr uint32_t kOptOut2 = 0x0001019F;
    static constexpr uint32_t kOptIn2 = 0x007E0200;

    static constexpr bool Bit(uint32_t mask, unsigned n) { return (mask >> n) & 1; }

    uint32_t FeatureSet1 = 0;
    uint32_t FeatureSet2 = 0;
};

}  // namespace tarnex
