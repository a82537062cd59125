// Stands for the administrator's packaging tool. It shares no code and no table with the service's package classes, so
// that each checks the other. It throws for an unknown key, for a value of the wrong kind, and without zlib1.dll.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sim/state/Machine.h"

namespace sim {

// Oldest first.
constexpr std::array kPackageVersions = {"Kovra 10.0", "Kovra 10.1", "Kovra 10.5", "Kovra 11.0", "Kovra 11.5",
                                         "Kovra 11.6", "Kovra 12.0", "Kovra 12.4", "Kovra 13.0", "Kovra 13.2"};

// By INI key: {{"VOIP", 1}, {"SupportURL", "http://help"}}.
using PackageValues = std::map<std::string, std::variant<int64_t, std::string>>;

struct PackageKey {
    std::string name;
    bool isText;
};

// What a package of the version carries, in the order of its record.
std::vector<PackageKey> SettingKeys(const std::string& version);
std::vector<PackageKey> AdapterKeys(const std::string& version);

// Holds the items that are set. Values that its version does not carry are left out.
struct Package {
    std::string version = kPackageVersions.back();
    // A setting that is not given is 0 or empty.
    std::optional<PackageValues> settings{};
    std::optional<Bytes> profileStore{};
    // An adapter value that is not given is 99, "leave as it is".
    std::optional<PackageValues> adapter{};
    std::optional<Bytes> qosProfiles{};
    std::optional<Bytes> aidGroup{};

    // The bytes of the file.
    Bytes Build() const { return Pack(Content()); }

    // Its two steps, for whoever wants to damage the content in between.
    Bytes Content() const;
    static Bytes Pack(ByteView content);
};

// The oldest form.
struct LegacyPackage {
    std::string settingsText{};
    Bytes profileStore{};

    Bytes Build() const { return Pack(Content()); }

    Bytes Content() const;
    static Bytes Pack(ByteView content);
};

}  // namespace sim
