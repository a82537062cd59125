// simctl plays the world around the service.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <map>
#include <stdexcept>

#include "sim/simctl/Verb.h"

namespace sim {
namespace {

// The map is made on first use. Verbs in other source files register while static objects are
// being initialised, in an order between files that the language leaves open, so a plain global
// map might not exist yet.
std::map<std::string, const Verb*>& Verbs() {
    static std::map<std::string, const Verb*> s_verbs;
    return s_verbs;
}

void PrintHelp(FILE* stream) {
    std::fputs("Usage: simctl VERB ...\n\n", stream);
    // The map is sorted by name, so the list is alphabetical whichever file defines a verb.
    for (const auto& [name, verb] : Verbs())
        std::fprintf(stream, "  %s %s\n      %s\n", verb->name, verb->usage, verb->effect);
}

// Turns the outcome into the exit status: 0 for success, 1 for work that failed, 2 for bad usage.
// BadUsage does not derive from std::exception and needs its own handler.
int Run(const Verb& verb, const Arguments& arguments) {
    try {
        verb.run(arguments);
        return 0;
    } catch (const BadUsage&) {
        std::fprintf(stderr, "Usage: simctl %s %s\n", verb.name, verb.usage);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "simctl %s: %s\n", verb.name, error.what());
        return 1;
    }
}

}  // namespace

Verb::Verb(const char* verbName, const char* verbUsage, const char* verbEffect, void (*verbRun)(const Arguments&))
    : name(verbName), usage(verbUsage), effect(verbEffect), run(verbRun) {
    // The map keeps the address, so a Verb must neither move nor end while simctl runs. A second
    // verb of the same name would replace the first.
    Verbs()[name] = this;
}

// The whole text must be a number: "0x1F" gives 31 and "010" gives 10, but "12ab" is bad usage
// because parsing stops at the "a". A number too large for a DWORD becomes 4294967295, which
// equals INFINITE.
DWORD ParseNumber(const std::string& text) {
    char* end = nullptr;
    const DWORD number = std::strtoul(text.c_str(), &end, text.starts_with("0x") ? 16 : 10);
    Require(!text.empty() && *end == '\0');
    return number;
}

}  // namespace sim

int main(int argc, char** argv) {
    // Shell scripts read the output.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string name = argc > 1 ? argv[1] : "";
    if (const auto verb = sim::Verbs().find(name); verb != sim::Verbs().end()) {
        return sim::Run(*verb->second, {argv + 2, argv + argc});
    }
    // Help that was asked for is ordinary output with status 0. For a missing or unknown verb it
    // goes to the error stream with status 2, so a script does not take it for a result.
    sim::PrintHelp(name == "--help" ? stdout : stderr);
    return name == "--help" ? 0 : 2;
}
