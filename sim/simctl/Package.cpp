// The verb that stands for the administrator's packaging tool.
#include "sim/state/Package.h"

#include <stdexcept>

#include "platform/File.h"
#include "sim/simctl/Verb.h"
#include "sim/state/Profiles.h"

namespace sim {
namespace {

void WritePackage(const Arguments& arguments) {
    Require(!arguments.empty());
    Arguments names(arguments.begin() + 1, arguments.end());
    // The first argument is the path; with no names after it, two sample profiles are used.
    if (names.empty()) names = {"Campus", "Campus-Guest"};
    // This store is a local object. Its encoded form goes into the package as bytes, and
    // StoreProfile is not called, so writing a package does not add these profiles to the
    // machine's own store.
    ProfileStore store;
    for (const std::string& name : names) store.Put(MakeProfileOfType(name, kPreLogonType));
    const std::string storeFile = EncodeStore(store);

    const Package package{
        .settings = PackageValues{{"Prelogon", 1},
                                  {"Persistent", 1},
                                  {"AllowUserCreation", 1},
                                  {"AdapterSwitching", 1},
                                  {"SupportURL", "https://helpdesk.example.com/wifi"},
                                  {"SupportPhoneNumber", "555-0100"}},
        .profileStore = Bytes(storeFile.begin(), storeFile.end()),
    };
    const Bytes bytes = package.Build();
    // The package is complete in memory before the file is created, so an exception while it is
    // being built leaves an existing file at the path alone.
    if (!File::Create(arguments[0]).Write(bytes)) throw std::runtime_error("cannot write " + arguments[0]);
}

// The verb registers itself in its constructor, so nothing else refers to this object by name.
const Verb kVerb("package", "PATH [PROFILE...]",
                 "writes a sample administrator package: settings and pre-logon profiles", WritePackage);

}  // namespace
}  // namespace sim
