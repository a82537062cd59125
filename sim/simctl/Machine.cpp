// Verbs for the machine as a whole and for the service's host.
#include <cstdio>
#include <map>
#include <stdexcept>

#include "platform/File.h"
#include "platform/Process.h"
#include "sim/simctl/Verb.h"
#include "sim/state/Sessions.h"
#include "sim/state/Wireless.h"

namespace sim {
namespace {

// Turns a missing event into an error that names it, so that a verb does not report success when
// there was nothing to signal.
Event ExistingEvent(const std::string& name) {
    Event event = Event::Open(name.c_str());
    if (!event) throw std::runtime_error("there is no event " + name);
    return event;
}

void Install(const Arguments& arguments) {
    Require(arguments.empty());
    const Process service = Process::Start({.commandLine = Format("\"%sTarnex.exe\" /Service", kBinFolder)});
    // The wait has no time limit, and the exit code is read after it, when the process has ended.
    // A code other than 0 counts as failure.
    if (!service.Wait(INFINITE) || service.ExitCode() != 0u) throw std::runtime_error("Tarnex.exe /Service failed");
}

void Signal(const Arguments& arguments) {
    Require(arguments.size() == 1);
    ExistingEvent(arguments[0]).Set();
}

void Broadcast(const Arguments& arguments) {
    Require(arguments.size() == 1);
    // Here a broadcast that reaches no service is an error, whereas Setting ignores the same
    // result.
    if (!BroadcastToServices(ParseNumber(arguments[0]))) throw std::runtime_error("no service is running");
}

void Setting(const Arguments& arguments) {
    Require(arguments.size() == 2);
    const DWORD id = ParseNumber(arguments[0]);
    const std::string& value = arguments[1];
    // A value of decimal digits alone is stored as a number, and everything else as text: "12"
    // becomes the number 12, while "0x12", "-1" and an empty value stay text.
    if (!value.empty() && value.find_first_not_of("0123456789") == value.npos) {
        SetSetting(id, ParseNumber(value));
    } else {
        SetSetting(id, value);
    }
    // Comes after the store, so that a service which reads the setting on this notice finds the
    // new value. The result is ignored because a setting may be changed while no service runs.
    BroadcastToServices(id);
}

void Session(const Arguments& arguments) {
    const std::map<std::string, DWORD> events = {{"connect", WTS_CONSOLE_CONNECT},
                                                 {"disconnect", WTS_CONSOLE_DISCONNECT},
                                                 {"logon", WTS_SESSION_LOGON},
                                                 {"logoff", WTS_SESSION_LOGOFF},
                                                 {"lock", WTS_SESSION_LOCK}};
    // An unknown word is caught here as bad usage. Without this test, at() would throw a standard
    // exception, and the verb would end with status 1 in place of 2.
    Require(arguments.size() == 1 && events.contains(arguments[0]));
    const DWORD event = events.at(arguments[0]);
    // The user's session is the console's number, or 1 if none is stored. It is written before the
    // event is published, so that a subscriber who looks it up sees the new state. The words other
    // than logon and logoff change nothing here and are just published.
    if (event == WTS_SESSION_LOGON) Sessions().Set("User", Sessions().Number("Console").value_or(1));
    if (event == WTS_SESSION_LOGOFF) Sessions().Unset("User");
    Publish(kSessionChannel, std::to_string(event));
}

void Snapshot(const Arguments& arguments) {
    Require(arguments.empty());
    const Event done = ExistingEvent("Global\\QUELT_EVT_SNAPSHOT_END_EVENT");
    // Clears a signal left from an earlier snapshot before the new one is requested. Otherwise the
    // wait could end at once, and an old file would be printed.
    done.Reset();
    ExistingEvent("Global\\QUELT_EVT_SNAPSHOT_START_EVENT").Set();
    if (!done.Wait(30000)) throw std::runtime_error("the service did not answer");

    // The path is looked up after the service has answered, so a name that it records while it
    // writes the snapshot is the one used.
    const auto path = ReadMachineText("Software\\Quelt\\Dadavavu\\EvTrace\\Eng", "SnapShotFile");
    const auto lines = File::OpenRead(path.value_or("")).ReadToEnd(SIZE_MAX);
    if (!lines) throw std::runtime_error("the service wrote no snapshot");
    // Written by length, so a null byte in the file does not cut the output short.
    std::fwrite(lines->data(), 1, lines->size(), stdout);
}

void InjectFault(const Arguments& arguments) {
    Require(arguments.size() == 2 || arguments.size() == 3);
    if (arguments[1] == "hold") return Hold(arguments[0]);
    if (arguments[1] == "mend") return Mend(arguments[0]);
    // INFINITE stands for a failure without a count, which Fault does not run down. With a status
    // of 5 and a count of 2, the next two calls of Fault for the operation return 5, and the third
    // returns nothing.
    Fail(arguments[0], ParseNumber(arguments[1]), arguments.size() == 3 ? ParseNumber(arguments[2]) : INFINITE);
}

void Reparse(const Arguments& arguments) {
    Require(arguments.size() == 1 || arguments.size() == 2);
    ShowAsReparsePoint(arguments[0], arguments.size() == 2 ? ParseNumber(arguments[1]) : IO_REPARSE_TAG_MOUNT_POINT);
}

// The mark is a value in the registry, so it outlasts this process and stays until a later release
// of the same path.
void Oplock(const Arguments& arguments) {
    Require(arguments.size() == 2 && (arguments[1] == "hold" || arguments[1] == "release"));
    if (arguments[1] == "hold") return HoldOplock(arguments[0]);
    ReleaseOplock(arguments[0]);
}

void Radio(const Arguments& arguments) {
    Require(arguments.empty());
    std::puts(WirelessAdapter().Flag("RadioOff") ? "off" : "on");
}

const Verb kVerbs[] = {
    {"install", "", "registers the service, as the suite's installer would", Install},
    {"signal", "EVENT", "sets a named event", Signal},
    {"broadcast", "ID", "tells the service that a setting has changed", Broadcast},
    {"setting", "ID VALUE", "changes a setting of the suite and broadcasts the change", Setting},
    {"session", "logon|logoff|connect|disconnect|lock", "changes the console's session", Session},
    {"snapshot", "", "asks for a snapshot of the service's event queue and prints it", Snapshot},
    {"fault", "OPERATION STATUS [TIMES] | hold | mend", "makes a stand-in's operation fail, block or work again",
     InjectFault},
    {"reparse", "PATH [TAG]",
     "makes what lies at the path a reparse point to the handles opened there without following one (a mount point "
     "unless a tag is given)",
     Reparse},
    {"oplock", "PATH hold|release",
     "holds an opportunistic lock on the file without letting go, so that opens of its data and its deletion wait, or "
     "releases it",
     Oplock},
    {"radio", "", "prints on or off", Radio},
};

}  // namespace
}  // namespace sim
