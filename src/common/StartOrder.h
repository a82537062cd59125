#pragma once

namespace tarnex {

// The order in which the global objects are built before WinMain; they are destroyed in the reverse one. A global
// without a rank comes after all of these.
enum StartRank {
    kRankTraceSwitches = 1000,
    kRankProfileSync,
    kRankImportMessage,
    kRankWatchFolder,
    kRankCrashDumpWriter,
    kRankModule,
    kRankSettingsMessage,
    kRankPackageClasses,
};

}  // namespace tarnex

#define BUILT_AT(rank) __attribute__((init_priority(::tarnex::rank)))
