#include "common/FeatureSet.h"

#include "platform/Registry.h"

namespace tarnex {

FeatureSet::FeatureSet() {
    CRegApi key;
    if (key.OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUELT\\Dadavavu\\GUIConfiguration", KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return;
    if (DWORD mask; key.QueryValue("FeatureSet1", mask) == ERROR_SUCCESS) FeatureSet1 = mask;
    if (DWORD mask; key.QueryValue("FeatureSet2", mask) == ERROR_SUCCESS) FeatureSet2 = mask;
}

}  // namespace tarnex
