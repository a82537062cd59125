// Stand-in for the suite's helper program: it records how it was started, and answers the question about a firmware
// profile as the user was told to. Holding "Pivex" keeps it from answering and from ending.
#include "sim/state/Firmware.h"

namespace {

void AnswerFirmwareDialog() {
    const sim::DialogAnswer& answer = sim::ChosenDialogAnswer();
    if (answer.event) sim::Event::Open(answer.event).Set();
    if (!answer.accepts) sim::Firmware().Add("Decisions", 1);
    if (!answer.event) Sleep(INFINITE);
}

}  // namespace

int main(int argc, char** argv) {
    sim::Journal("Pivex: %s", GetCommandLineA());
    if (const auto status = sim::Fault("Pivex")) return static_cast<int>(*status);
    if (argc > 1 && std::string_view(argv[1]) == "/CMD:29") AnswerFirmwareDialog();
    return 0;
}
