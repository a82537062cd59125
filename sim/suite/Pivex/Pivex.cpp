// Stand-in for the suite's helper program: it records how it was started. Holding "Pivex" keeps it from ending.
#include "sim/state/Machine.h"

int main() {
    sim::Journal("Pivex: %s", GetCommandLineA());
    return static_cast<int>(sim::Fault("Pivex").value_or(0));
}
