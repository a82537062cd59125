#include "package/ProfileUserCert.h"

#include "platform/Text.h"
#include "security/Certificates.h"

namespace tarnex {
namespace {

// The two tunnelled EAP kinds, each with the inner method that uses the certificate.
bool NeedsRoamingIdentity(const _QUELT_WLAN_PROFILE_V120& profile) {
    return (profile.Dot1xAlgorithm == 5 && profile.Dot1xTunAlgorithm == 7) ||
           (profile.Dot1xAlgorithm == 7 && profile.Kind7InnerKind == 7);
}

std::string RoamingIdentityOf(const CertEntry& certificate) {
    if (certificate.pszSubject.empty()) return certificate.pszUpn;
    if (certificate.pszIssuerDc.empty()) return certificate.pszSubject;
    return certificate.pszIssuerDc + "\\" + certificate.pszSubject;
}

}  // namespace

void SetProfileUserCert(_QUELT_WLAN_PROFILE_V120& profile) {
    CertList candidates;
    GetLoggedOnUserCertCandidates(candidates);
    if (candidates.empty()) return;
    const CertEntry& certificate = *candidates.front().Get();
    const ByteView hash = certificate.Hash();
    if (hash.size() > sizeof profile.Dot1xClientCert) return;

    profile.dwOpaque208 = 0;
    std::ranges::copy(hash, profile.Dot1xClientCert);
    profile.Dot1xClientCertLength = static_cast<uint32_t>(hash.size());
    SetFieldCut(profile.Dot1xUsername, certificate.pszSubject);
    if (NeedsRoamingIdentity(profile)) SetFieldCut(profile.Dot1xRoamingUsername, RoamingIdentityOf(certificate));
}

}  // namespace tarnex
