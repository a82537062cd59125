// The certificate queries that Wine lacks or gets wrong. The stores, and every other query, are Wine's own.
#include <windows.h>

#include <wincrypt.h>

#include "platform/Text.h"
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

namespace {

// A CRYPT_KEY_PROV_INFO and its texts; empty for a certificate that names no key.
Bytes KeyInfoOf(PCCERT_CONTEXT certificate) {
    DWORD size = 4096;
    Bytes info(size);
    if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, info.data(), &size)) info.clear();
    return info;
}

void ReleaseProvider(HCRYPTPROV provider) { CryptReleaseContext(provider, 0); }

bool HoldsKeyOf(const CRYPT_KEY_PROV_INFO& key, PCCERT_CONTEXT certificate) {
    Owned<HCRYPTPROV, ReleaseProvider> provider;
    DWORD size = 4096;
    Bytes buffer(size);
    auto* held = reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(buffer.data());
    const auto bits = [](const CERT_PUBLIC_KEY_INFO& info) {
        return ByteView(info.PublicKey.pbData, info.PublicKey.cbData);
    };
    return CryptAcquireContextW(provider.Put(), key.pwszContainerName, key.pwszProvName, key.dwProvType, key.dwFlags) &&
           CryptExportPublicKeyInfo(provider.Get(), key.dwKeySpec, X509_ASN_ENCODING, held, &size) &&
           std::ranges::equal(bits(*held), bits(certificate->pCertInfo->SubjectPublicKeyInfo));
}

// Wine cannot decode an "other name". This reads one of less than 126 bytes.
std::string UpnOf(PCCERT_CONTEXT certificate) {
    constexpr std::string_view kUpnIdentifier = "\x06\x0A\x2B\x06\x01\x04\x01\x82\x37\x14\x02\x03";
    const CERT_INFO& info = *certificate->pCertInfo;
    const CERT_EXTENSION* names = CertFindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension);
    if (!names) return {};

    std::string_view rest = BytesText({names->Value.pbData, names->Value.cbData});
    const size_t start = rest.find(kUpnIdentifier);
    if (start == rest.npos) return {};
    rest.remove_prefix(start + kUpnIdentifier.size());
    // [0] { UTF8String }
    if (rest.size() < 4 || rest[0] != '\xA0' || rest[2] != '\x0C') return {};
    return std::string(rest.substr(4, static_cast<uint8_t>(rest[3])));
}

}  // namespace

TAKE_OVER(PCCERT_CONTEXT, CertFindCertificateInStore, HCERTSTORE store, DWORD encoding, DWORD flags, DWORD type,
          const void* wanted, PCCERT_CONTEXT previous) {
    if (type != CERT_FIND_KEY_SPEC) return CertFindCertificateInStore(store, encoding, flags, type, wanted, previous);
    while ((previous = CertEnumCertificatesInStore(store, previous))) {
        const auto key = ReadRecord<CRYPT_KEY_PROV_INFO>(KeyInfoOf(previous));
        if (key && key->dwKeySpec == *static_cast<const DWORD*>(wanted)) break;
    }
    return previous;
}

TAKE_OVER(DWORD, CertGetNameStringA, PCCERT_CONTEXT certificate, DWORD type, DWORD flags, void* parameter, LPSTR name,
          DWORD size) {
    if (type != CERT_NAME_UPN_TYPE) return CertGetNameStringA(certificate, type, flags, parameter, name, size);
    const std::string upn = UpnOf(certificate);
    if (!name || size == 0) return static_cast<DWORD>(upn.size() + 1);
    const size_t length = upn.copy(name, size - 1);
    name[length] = '\0';
    return static_cast<DWORD>(length + 1);
}

// Wine finds a key for any certificate. This looks only in the container that the certificate names.
TAKE_OVER(BOOL, CryptFindCertificateKeyProvInfo, PCCERT_CONTEXT certificate, DWORD, void*) {
    if (FaultAsLastError("CryptFindCertificateKeyProvInfo")) return FALSE;
    const Bytes info = KeyInfoOf(certificate);
    if (const auto key = ReadRecord<CRYPT_KEY_PROV_INFO>(info); key && HoldsKeyOf(*key, certificate)) return TRUE;
    SetLastError(NTE_NO_KEY);
    return FALSE;
}
