// Measures the service, each figure beside its floor from the same run. Times are medians.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "package/ITSettingMgr.h"
#include "platform/File.h"
#include "platform/Library.h"
#include "platform/Process.h"
#include "sim/state/Network.h"
#include "sim/state/Package.h"
#include "sim/state/Sessions.h"
#include "sim/state/Wireless.h"

using namespace tarnex;

namespace {

constexpr size_t kMiB = 1 << 20;
const std::string kBin = sim::kBinFolder;

void Require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

void Await(const char* what, const std::function<bool()>& condition) {
    for (const DWORD start = GetTickCount(); !condition(); Sleep(1)) Require(GetTickCount() - start < 60000, what);
}

double Milliseconds(const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class Samples {
public:
    void Add(double value) { m_values.insert(std::ranges::upper_bound(m_values, value), value); }
    void Time(const std::function<void()>& action) { Add(Milliseconds(action)); }
    double Median() const { return m_values[m_values.size() / 2]; }

private:
    std::vector<double> m_values;
};

void Row(const std::string& figure, const char* unit, double measured, double floor, double target) {
    std::printf("| %-42s | %8.1f %-3s | %8.1f %-3s | %8.1f %-3s | %-6s |\n", figure.c_str(), measured, unit, floor,
                unit, target, unit, measured <= target ? "met" : "MISSED");
    std::fflush(stdout);
}

// With 16 values a byte, the data shrinks to about half; with 256 it does not shrink at all.
void MeasurePackageRead(size_t size, unsigned values) {
    std::mt19937 random(1);
    sim::Package package{.settings = sim::PackageValues(), .profileStore = Bytes(size)};
    for (uint8_t& byte : *package.profileStore) byte = static_cast<uint8_t>(random() % values);
    const Bytes file = package.Build();
    const std::string path = "C:\\sim\\bench.sso";
    Require(File::Create(path).Write(file), "the package cannot be written");

    constexpr size_t kLengthOffset = 27, kStreamOffset = 31;
    const Library zlib(kBin + "zlib1.dll");
    decltype(&uncompress) inflate;
    Require(zlib.Find("uncompress", inflate), "zlib1.dll is missing");

    Samples read, floor;
    for (int round = 0; round < 11; ++round) {
        floor.Time([&] {
            uLongf length = *ReadRecord<uint32_t>(file, kLengthOffset);
            const auto plain = std::make_unique_for_overwrite<uint8_t[]>(length);
            const auto packed = static_cast<uLong>(file.size() - kStreamOffset);
            Require(inflate(plain.get(), &length, &file[kStreamOffset], packed) == Z_OK, "the stream is damaged");
        });
        read.Time([&] {
            std::unique_ptr<CZipSso> result;
            Require(CITSettingMgr().ReadSsoFile(path, result) && result &&
                        result->GetKovraSso().GetItSso().GetProfile().GetBytes().size() == size,
                    "the package was not read");
        });
    }
    Row(Format("read a package, %u MiB, %s", static_cast<unsigned>(size / kMiB),
               values == 256 ? "incompressible" : "compressible"),
        "ms", read.Median(), floor.Median(), 2 * floor.Median());
}

class Service {
public:
    explicit Service(const char* name) : m_service(OpenServiceA(m_manager.Get(), name, SERVICE_ALL_ACCESS)) {
        Require(static_cast<bool>(m_service), "the service is not installed");
    }

    void Start() {
        Require(StartServiceA(m_service.Get(), 0, nullptr), "the service did not start");
        Await("the service is not running", [&] { return Status().dwCurrentState == SERVICE_RUNNING; });
        m_process = Process::Open(Status().dwProcessId, PROCESS_ALL_ACCESS);
    }

    void Stop() {
        SERVICE_STATUS status;
        ControlService(m_service.Get(), SERVICE_CONTROL_STOP, &status);
        Require(m_process.Wait(60000), "the service did not stop");
    }

    double ResidentMiB() const {
        PROCESS_MEMORY_COUNTERS memory{};
        Require(GetProcessMemoryInfo(m_process.Get(), &memory, sizeof memory), "no memory figures");
        return static_cast<double>(memory.WorkingSetSize) / kMiB;
    }

    // By thread, because Wine answers for another process with the caller's own times.
    double ProcessorMs() const {
        const Handle threads(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        double total = 0;
        for (BOOL more = Thread32First(threads.Get(), &entry); more; more = Thread32Next(threads.Get(), &entry)) {
            if (entry.th32OwnerProcessID != m_process.Id()) continue;
            const Handle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID));
            FILETIME created, ended, kernel{}, user{};
            GetThreadTimes(thread.Get(), &created, &ended, &kernel, &user);
            total += (static_cast<double>(kernel.dwLowDateTime) + user.dwLowDateTime) / 10000;
        }
        Require(total > 0, "no processor times");
        return total;
    }

private:
    SERVICE_STATUS_PROCESS Status() const {
        SERVICE_STATUS_PROCESS status{};
        DWORD size = 0;
        QueryServiceStatusEx(m_service.Get(), SC_STATUS_PROCESS_INFO, WritableBytesOf(status).data(), sizeof status,
                             &size);
        return status;
    }

    ServiceHandle m_manager{OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)};
    ServiceHandle m_service;
    Process m_process;
};

// Longer than the start-up, and than the pauses that follow an import or a switch of the radio.
void Settle() { Sleep(4000); }

void MeasureLifetime() {
    struct {
        Service service;
        Samples start = {}, stop = {}, memory = {};
    } runs[] = {{Service("Tarnex")}, {Service("Empty")}};
    for (int round = 0; round < 5; ++round) {
        for (auto& run : runs) {
            run.start.Time([&] { run.service.Start(); });
            Settle();
            run.memory.Add(run.service.ResidentMiB());
            run.stop.Time([&] { run.service.Stop(); });
            Sleep(300);
        }
    }
    const auto& [real, empty] = runs;
    Row("start to RUNNING", "ms", real.start.Median(), empty.start.Median(), 2 * empty.start.Median());
    Row("stop when idle", "ms", real.stop.Median(), empty.stop.Median(), empty.stop.Median() + 1000);
    Row("resident memory when idle", "MiB", real.memory.Median(), empty.memory.Median(), 2.5 * empty.memory.Median());
}

void MeasureIdle(const Service& service) {
    const double before = service.ProcessorMs();
    Sleep(30000);
    Row("processor time over 30 s idle", "ms", service.ProcessorMs() - before, 0, 30);
}

// The floor is the pause in which files that are dropped together arrive.
void MeasureImport() {
    const std::string folder = std::string(sim::kProductFolder) + "AutoImport\\";
    const auto logSize = [&] {
        return File::OpenRead(folder + "AutoImportLog.txt", FILE_SHARE_READ | FILE_SHARE_WRITE).Size().value_or(0);
    };
    Samples applied;
    for (int round = 0; round < 3; ++round) {
        const std::string url = Format("https://help.example/%d", round);
        const Bytes package = sim::Package{.settings = sim::PackageValues{{"SupportURL", url}}}.Build();
        const uint64_t logged = logSize();
        applied.Time([&] {
            File::Create(folder + "bench.sso").Write(package);
            Await("the package was not logged", [&] { return logSize() > logged; });
        });
        Require(sim::Settings().Text("465") == url, "the package was not applied");
        Settle();
    }
    Row("drop to applied", "ms", applied.Median(), 1000, 1250);
}

// The floor is two reads of the interface table, each after its pause of a second.
void MeasureSwitching() {
    sim::SetSetting(eAdapterSwitching, 1);
    sim::BroadcastToServices(eAdapterSwitching);
    Settle();
    Samples in, out;
    for (int round = 0; round < 6; ++round) {
        const bool cableIn = round % 2 == 0;
        (cableIn ? in : out).Time([&] {
            sim::SetCable(cableIn);
            Await("the radio did not follow", [&] { return sim::WirelessAdapter().Flag("RadioOff") == cableIn; });
        });
        Settle();
    }
    Row("cable in to radio off", "ms", in.Median(), 2000, 2250);
    Row("cable out to radio on", "ms", out.Median(), 2000, 2250);
}

}  // namespace

int main() try {
    std::printf("| %-42s | %12s | %12s | %12s | %-6s |\n|---|---|---|---|---|\n", "figure", "measured", "floor",
                "target", "");
    for (const unsigned values : {16, 256}) {
        for (const size_t size : {kMiB, 8 * kMiB, 32 * kMiB}) MeasurePackageRead(size, values);
    }
    MeasureLifetime();

    Service service("Tarnex");
    service.Start();
    Settle();
    MeasureIdle(service);
    MeasureImport();
    MeasureSwitching();
    service.Stop();
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench: %s\n", error.what());
    return 1;
}
