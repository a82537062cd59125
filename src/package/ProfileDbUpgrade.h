#pragma once

#include <string>

namespace tarnex {

// Rewrites an administrator store of an older release in the current record layout.
class CProfileDbUpgrade {
public:
    // True when the store has the old layout. The new store is built in the working file, and takes the old one's place
    // only when it is complete.
    bool UpgradeProfileDb(const std::string& storePath, const std::string& workingPath) const;
};

}  // namespace tarnex
