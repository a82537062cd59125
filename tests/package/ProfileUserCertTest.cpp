#include "package/ProfileUserCert.h"

#include "platform/Text.h"
#include "security/CertStore.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

// Puts a self-signed certificate with a new key into the user's store, and gives its thumbprint.
Bytes InstallCertificate(const char* subject) {
    BYTE encoded[256];
    CERT_NAME_BLOB name{sizeof encoded, encoded};
    EXPECT_TRUE(
        CertStrToNameA(X509_ASN_ENCODING, subject, CERT_X500_NAME_STR, nullptr, encoded, &name.cbData, nullptr));
    SYSTEMTIME from{2001, 1, 0, 1, 0, 0, 0, 0}, until{2049, 1, 0, 1, 0, 0, 0, 0};
    const CertContext certificate(CertCreateSelfSignCertificate(0, &name, 0, nullptr, nullptr, &from, &until, nullptr));
    EXPECT_TRUE(CertAddCertificateContextToStore(OpenCertStore(false, false).Get(), certificate.Get(),
                                                 CERT_STORE_ADD_NEW, nullptr));
    Bytes hash(20);
    DWORD size = 20;
    CryptHashCertificate(0, CALG_SHA1, 0, certificate->pbCertEncoded, certificate->cbCertEncoded, hash.data(), &size);
    return hash;
}

_QUELT_WLAN_PROFILE_V120 Filled(uint32_t eapKind, uint32_t tunnelled, uint32_t inner) {
    _QUELT_WLAN_PROFILE_V120 profile{};
    profile.dwOpaque208 = 1;
    profile.Dot1xAlgorithm = eapKind;
    profile.Dot1xTunAlgorithm = tunnelled;
    profile.Kind7InnerKind = inner;
    SetFieldCut(profile.Dot1xRoamingUsername, "anonymous");
    SetProfileUserCert(profile);
    return profile;
}

TEST(ProfileUserCert, IsTakenFromTheUsersCertificateIfThereIsOne) {
    EXPECT_EQ(Filled(5, 7, 0).dwOpaque208, 1u);

    const Bytes hash = InstallCertificate("DC=corp, CN=alice");
    const auto profile = Filled(5, 7, 0);
    EXPECT_EQ(profile.dwOpaque208, 0u);
    EXPECT_EQ(Bytes(profile.Dot1xClientCert, profile.Dot1xClientCert + profile.Dot1xClientCertLength), hash);
    EXPECT_STREQ(profile.Dot1xUsername, "alice");
    EXPECT_STREQ(profile.Dot1xRoamingUsername, "corp\\alice");

    EXPECT_STREQ(Filled(7, 0, 7).Dot1xRoamingUsername, "corp\\alice");
    EXPECT_STREQ(Filled(5, 0, 7).Dot1xRoamingUsername, "anonymous");
    EXPECT_STREQ(Filled(7, 7, 0).Dot1xRoamingUsername, "anonymous");
}

}  // namespace
}  // namespace tarnex::test
