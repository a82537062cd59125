// The older way of taking over a legacy package: through the settings INI file. The import thread does not use it.
#pragma once

#include <string>

namespace tarnex {

// Copies the package's settings text over the IT settings INI file, which must exist, and imports its profile store.
bool UnpackItPackage(const char* path);

bool ItSettingsIniExists(std::string& path);

// Turns a folder, with its backslash, into the path of a file with a new name in it.
bool MakeGuidTempFileName(std::string& name, const char* extension);

}  // namespace tarnex
