#include "sim/state/QosProfiles.h"

namespace sim {
namespace {

// Between the two there is a line for each profile.
constexpr std::string_view kFirstLine = "Vocwell QoS profiles\n";
constexpr std::string_view kLastLine = "end of profiles";

Node Library() { return Node("Vocwell"); }

}  // namespace

Bytes QosProfileFile(const QosProfiles& profiles) {
    std::string text(kFirstLine);
    for (const std::string& name : profiles) text += name + "\n";
    text += kLastLine;
    return {text.begin(), text.end()};
}

std::optional<QosProfiles> ParseQosProfileFile(ByteView file) {
    std::string_view rest = BytesText(file);
    if (!rest.starts_with(kFirstLine)) return std::nullopt;
    rest.remove_prefix(kFirstLine.size());
    QosProfiles profiles;
    for (size_t end; (end = rest.find('\n')) != rest.npos; rest.remove_prefix(end + 1)) {
        profiles.emplace_back(rest.substr(0, end));
    }
    if (rest != kLastLine) return std::nullopt;
    return profiles;
}

QosProfiles InstalledQosProfiles() {
    return ParseQosProfileFile(Library().Data("Profiles").value_or(Bytes())).value_or(QosProfiles());
}

void InstallQosProfiles(const QosProfiles& profiles) { Library().SetData("Profiles", QosProfileFile(profiles)); }

}  // namespace sim
