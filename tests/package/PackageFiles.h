// What the tests of the package classes share.
#pragma once

#include <random>

#include "common/Folders.h"
#include "package/ITSettingMgr.h"
#include "sim/state/Package.h"
#include "sim/state/Wireless.h"
#include "tests/support/Test.h"

namespace tarnex::test {

// These do not shrink.
inline Bytes RandomBytes(size_t count) {
    Bytes bytes(count);
    std::ranges::generate(bytes, std::mt19937(1));
    return bytes;
}

// Gives the product a new folder with an empty "IT Admin" in it. The result is that one, with its backslash.
inline std::string NewAdminFolder() {
    const std::string product = ScratchFolder();
    sim::SetSetting(0, product);
    EnsureFolder(product + "IT Admin");
    return product + "IT Admin\\";
}

inline std::unique_ptr<CZipSso> ReadPackage(ByteView file) {
    const std::string path = ScratchFolder() + "package.sso";
    WriteFileText(path, BytesText(file));
    std::unique_ptr<CZipSso> package;
    EXPECT_TRUE(CITSettingMgr().ReadSsoFile(path, package));
    return package;
}

// A value for each key that no other key has and that is nobody's default.
inline sim::PackageValues DistinctValues(const std::vector<sim::PackageKey>& keys) {
    sim::PackageValues values;
    for (const auto& [name, isText] : keys) {
        if (isText) {
            values[name] = "text of " + name;
        } else {
            values[name] = static_cast<int64_t>(1000 + values.size());
        }
    }
    return values;
}

inline sim::Package FullPackage(const std::string& version = sim::kPackageVersions.back()) {
    return {.version = version,
            .settings = DistinctValues(sim::SettingKeys(sim::kPackageVersions.back())),
            .profileStore = AsBytes("the store"),
            .adapter = DistinctValues(sim::AdapterKeys(sim::kPackageVersions.back())),
            .qosProfiles = AsBytes("the QoS profiles"),
            .aidGroup = AsBytes("the AID group")};
}

inline void PutDword(Bytes& bytes, size_t offset, uint32_t value) {
    std::ranges::copy(BytesOf(value), bytes.begin() + offset);
}

}  // namespace tarnex::test
