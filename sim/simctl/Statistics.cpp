// Verbs for the wireless link, and the connection manager's part in the statistics log.
#include <map>
#include <stdexcept>

#include "sim/simctl/Verb.h"
#include "sim/state/Link.h"
#include "suite/Names.h"

namespace sim {
namespace {

// Bounds the wait for the logging token and the wait for the report that the log has ended.
constexpr DWORD kPatienceMs = 30000;

// Whether the only argument is the first of the two words.
bool Choice(const Arguments& arguments, const char* yes, const char* no) {
    // Any other word is refused here, so a false result surely means the second word.
    Require(arguments.size() == 1 && (arguments[0] == yes || arguments[0] == no));
    return arguments[0] == yes;
}

void Band(const Arguments& arguments) {
    const std::map<std::string, KovraPhy> bands = {{"a", ePhy11a}, {"b", ePhy11b}, {"g", ePhy11g}};
    Require(arguments.size() == 1 && bands.contains(arguments[0]));
    SetBand(bands.at(arguments[0]));
}

void RoamTo(const Arguments& arguments) {
    Require(arguments.size() == 1 || arguments.size() == 2);
    // Keeps the band and the new association together for others who take the lock. Roam takes it
    // again on this thread, so the lock has to allow nesting.
    const MachineLock lock;
    // Checks the band before anything is written, so a wrong letter leaves the link as it was.
    if (arguments.size() == 2) Band({arguments[1]});
    Roam(arguments[0]);
}

void Range(const Arguments& arguments) { SetInRange(Choice(arguments, "in", "out")); }

void Stack(const Arguments& arguments) { SetDriverStack(Choice(arguments, "up", "down")); }

void StartLog(const Event& token, const Arguments& arguments) {
    // Parsed first, so that a malformed number ends the verb before the registry is touched or the
    // token is taken.
    const DWORD seconds = arguments.size() > 2 ? ParseNumber(arguments[2]) : 0;
    CRegApi key;
    key.CreateKey(HKEY_LOCAL_MACHINE, kLoggingInfoKey, KEY_ALL_ACCESS);
    // The token brackets the writes: it is waited for before the first value and set again after
    // the last.
    if (!token.Wait(kPatienceMs)) throw std::runtime_error("the service keeps the logging token");
    if (arguments.size() > 1) {
        // The result is ignored, since the folder may exist already. Only the last part of the
        // path is created.
        CreateDirectoryA(arguments[1].c_str(), nullptr);
        key.SetValue("LogFilePath", arguments[1]);
    }
    if (arguments.size() > 2) key.SetValue("LogFreq", seconds);
    // Follows the path and the interval, so whoever sees the status switched on finds them in
    // place. Arguments that were left out keep their earlier values.
    key.SetValue("LoggingStatus", 1);
    token.Set();
    // Raised after the token is given back, so that the one it wakes does not have to wait for
    // this process.
    Event::Open(kAdvLoggingStartEvent).Set();
}

void StopLog() {
    // A log that is not running, or a status that was never written, counts as stopped already,
    // and the verb succeeds without signalling.
    if (ReadMachineDword(kLoggingInfoKey, "LoggingStatus").value_or(0) == 0) return;
    const Event stopped = Event::Open(kAdvLoggingStoppedEvent);
    // Must precede the stop request. A report left from an earlier log would otherwise satisfy the
    // wait, and a reset after the request could wipe out the new report.
    stopped.Reset();
    Event::Open(kAdvLoggingStopEvent).Set();
    if (!stopped.Wait(kPatienceMs)) throw std::runtime_error("the service did not report the log's end");
}

void Log(const Arguments& arguments) {
    const bool start = !arguments.empty() && arguments[0] == "start";
    // "start" takes up to two more arguments, "stop" none. An empty command line equals neither
    // form and is bad usage.
    Require(start ? arguments.size() <= 3 : arguments == Arguments{"stop"});
    const Event token = Event::Open(kAdvLoggingTokenEvent);
    if (!token) throw std::runtime_error("the service's logging thread is not running");
    start ? StartLog(token, arguments) : StopLog();
}

const Verb kVerbs[] = {
    {"band", "a|b|g", "moves the wireless link to that band", Band},
    {"roam", "SSID [a|b|g]", "associates with an access point of that network", RoamTo},
    {"range", "in|out", "the adapter finds or loses its access point", Range},
    {"stack", "up|down", "says whether the driver stack is up", Stack},
    {"log", "start [FOLDER [SECONDS]] | stop", "switches the statistics log on, or has it finished", Log},
};

}  // namespace
}  // namespace sim
