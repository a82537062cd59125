// Verbs for the suite's profile stores and for the native profile list.
#include <cstdio>
#include <stdexcept>

#include "sim/simctl/Verb.h"
#include "sim/state/NativeWifi.h"
#include "sim/state/Profiles.h"

namespace sim {
namespace {

void PreLogon(const Arguments& arguments) {
    Require(arguments.size() == 1);
    if (!StoreProfile(MakeProfileOfType(arguments[0], kPreLogonType))) throw std::runtime_error("the store is damaged");
}

bool Alter(const std::string& name) {
    // Held from the lookup to the write, so that a change made by another holder of the lock in
    // between is not overwritten with the older copy.
    const MachineLock lock;
    auto profile = FindNativeProfile(name);
    if (!profile) return false;
    // An XML comment after the content changes the text but no element, so the profile differs
    // from what was stored while its settings stay the same. Each further call appends another.
    profile->xml += "<!-- altered -->";
    SetNativeProfile(*profile);
    return true;
}

// Returns false if the change could not be made, and throws BadUsage if the words fit no action.
// The count belongs to the match, so "delete" without a name is bad usage and not a missing
// profile.
bool Tamper(const Arguments& arguments) {
    const auto is = [&](const char* action, size_t count) {
        return arguments.size() == count && arguments[0] == action;
    };
    if (is("delete", 2)) return DeleteNativeProfile(arguments[1]);
    if (is("alter", 2)) return Alter(arguments[1]);
    if (is("move", 3)) return MoveNativeProfile(arguments[1], ParseNumber(arguments[2]));
    if (is("rename", 3)) return RenameNativeProfile(arguments[1], arguments[2]);
    throw BadUsage();
}

void Native(const Arguments& arguments) {
    if (arguments.empty()) {
        for (const std::string& name : NativeProfileNames()) std::puts(name.c_str());
    } else if (!Tamper(arguments)) {
        throw std::runtime_error("there is no such profile, or the new name is taken");
    }
}

const Verb kVerbs[] = {
    {"prelogon", "NAME", "stores a pre-logon profile, as an administrator would", PreLogon},
    {"native", "[delete NAME | alter NAME | move NAME POSITION | rename NAME NEW]",
     "prints Windows' own profile list, or tampers with it", Native},
};

}  // namespace
}  // namespace sim
