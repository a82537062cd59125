// The classes that an archive can create by name. The names are part of the package format.
#include "common/StartOrder.h"
#include "package/ZipSso.h"

namespace tarnex {

#define SERIALIZABLE(Class, ...) \
    const CRuntimeClass Class::s_class BUILT_AT(kRankPackageClasses) = CRuntimeClass::Of<Class>(__VA_ARGS__)

SERIALIZABLE(CITCodec, "CITCodec", &CITProfileData::s_class);
SERIALIZABLE(CITProfileData, "CITProfileData", &CITData::s_class);
SERIALIZABLE(CZipSso, "CZipSso");
SERIALIZABLE(CITData, "CITData");
SERIALIZABLE(CKovraSso, "CKovraSso");
SERIALIZABLE(CITSso, "CITSso");
SERIALIZABLE(CITProfile, "CITProfile", &CITProfileData::s_class);
SERIALIZABLE(CITAdapter, "CITAdapter", &CITIniData::s_class);
SERIALIZABLE(CITAid, "CITAid", &CITProfileData::s_class);
SERIALIZABLE(CITSetting, "CITSetting", &CITIniData::s_class);
SERIALIZABLE(CITIniData, "CITIniData", &CITData::s_class);

}  // namespace tarnex
