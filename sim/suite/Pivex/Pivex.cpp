// Stand-in for the suite's helper program: it records how it was started (and, run under another name as a dropped
// program, where its temporary files go), and answers the question about a firmware profile as the user was told to.
// Holding "Pivex" keeps it from answering and from ending. Told to by "LeavesAChild" under the key "Pivex", a dropped
// one leaves a program running when it ends; by "BreaksAway" as well, it starts that one outside its job, and by
// "ChildWaits" it leaves that one made but not yet let run, as an installer does until it has set the program up.
#include <cstring>

#include "platform/File.h"
#include "sim/state/Firmware.h"

namespace {

void AnswerFirmwareDialog() {
    const sim::DialogAnswer& answer = sim::ChosenDialogAnswer();
    if (answer.event) sim::Event::Open(answer.event).Set();
    if (!answer.accepts) sim::Firmware().Add("Decisions", 1);
    if (!answer.event) Sleep(INFINITE);
}

// Under another name it is a program that an administrator dropped.
bool RunsAsItself() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* name = std::strrchr(path, '\\');
    return name && _stricmp(name, "\\Pivex.exe") == 0;
}

void JournalTemporaryFolder() {
    char temp[MAX_PATH] = {}, tmp[MAX_PATH] = {};
    GetEnvironmentVariableA("TEMP", temp, MAX_PATH);
    GetEnvironmentVariableA("TMP", tmp, MAX_PATH);
    sim::Journal("Pivex runs with TEMP=%s TMP=%s", temp, tmp);
}

// As an installer may, it starts a program that runs on after it, with the same temporary folder, and ends. Holding
// "PivexChild" keeps that one running.
void LeaveAChild() {
    PROCESS_INFORMATION started{};
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    char commandLine[] = "Pivex.exe /child";
    const DWORD flags = (sim::Node("Pivex").Flag("BreaksAway") ? CREATE_BREAKAWAY_FROM_JOB : 0) |
                        (sim::Node("Pivex").Flag("ChildWaits") ? CREATE_SUSPENDED : 0);
    if (CreateProcessA((std::string(sim::kBinFolder) + "Pivex.exe").c_str(), commandLine, nullptr, nullptr, FALSE,
                       flags, nullptr, nullptr, &startup, &started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}

void RunAsTheChild() {
    char temp[MAX_PATH] = {};
    GetEnvironmentVariableA("TEMP", temp, MAX_PATH);
    tarnex::File::Create(std::string(temp) + "\\child.tmp").Write("left by the child");
    sim::Fault("PivexChild");
}

}  // namespace

int main(int argc, char** argv) {
    sim::Journal("Pivex: %s", GetCommandLineA());
    if (argc > 1 && std::string_view(argv[1]) == "/child") {
        RunAsTheChild();
        return 0;
    }
    if (!RunsAsItself() && sim::Node("Pivex").Flag("LeavesAChild")) LeaveAChild();
    if (!RunsAsItself()) JournalTemporaryFolder();
    if (const auto status = sim::Fault("Pivex")) return static_cast<int>(*status);
    if (argc > 1 && std::string_view(argv[1]) == "/CMD:29") AnswerFirmwareDialog();
    return 0;
}
