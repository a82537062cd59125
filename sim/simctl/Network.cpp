// Verbs for the wired network.
#include "sim/state/Network.h"

#include "sim/simctl/Verb.h"

namespace sim {
namespace {

void Cable(const Arguments& arguments) {
    Require(arguments == Arguments{"in"} || arguments == Arguments{"out"});
    SetCable(arguments[0] == "in");
}

const Verb kCable("cable", "in|out", "gives the wired adapter its link and address, or takes them", Cable);

}  // namespace
}  // namespace sim
