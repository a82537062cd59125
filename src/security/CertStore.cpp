#include "security/CertStore.h"

#include <cstdio>

#include "platform/Format.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

constexpr DWORD kEncodings = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr size_t kMaxUpn = 59;

// The result of a call that first tells its size and then fills a buffer; empty when it fails.
template <class Query>
Bytes QuerySized(Query query) {
    DWORD size = 0;
    if (!query(nullptr, &size)) return {};
    Bytes buffer(size);
    if (size == 0 || !query(buffer.data(), &size)) return {};
    buffer.resize(size);
    return buffer;
}

std::string NameOf(PCCERT_CONTEXT certificate, DWORD type, DWORD flags = 0, const char* attribute = nullptr) {
    const auto query = [&](char* buffer, size_t size) {
        return CertGetNameStringA(certificate, type, flags | CERT_NAME_DISABLE_IE4_UTF8_FLAG,
                                  const_cast<char*>(attribute), buffer, static_cast<DWORD>(size));
    };
    std::string name(query(nullptr, 0) + 1, '\0');
    query(name.data(), name.size());
    return name.c_str();
}

std::string ExpiryOf(PCCERT_CONTEXT certificate) {
    SYSTEMTIME utc;
    SYSTEMTIME local;
    char date[128] = {};
    if (!FileTimeToSystemTime(&certificate->pCertInfo->NotAfter, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, sizeof date)) {
        return {};
    }
    return FieldText(date);
}

std::string FriendlyNameOf(PCCERT_CONTEXT certificate) {
    const Bytes property = QuerySized([&](void* buffer, DWORD* size) {
        return CertGetCertificateContextProperty(certificate, CERT_FRIENDLY_NAME_PROP_ID, buffer, size);
    });
    std::string name;
    UnicodeToAnsi(WideFieldText(property).c_str(), &name);
    return name;
}

CertEkuClass EkuClassOf(PCCERT_CONTEXT certificate) {
    const Bytes buffer = QuerySized([&](void* usage, DWORD* size) {
        return CertGetEnhancedKeyUsage(certificate, 0, static_cast<CERT_ENHKEY_USAGE*>(usage), size);
    });
    const auto usage = ReadRecord<CERT_ENHKEY_USAGE>(buffer);
    if (!usage || usage->cUsageIdentifier == 0) return eEkuNoList;

    const auto has = [&](std::string_view wanted) {
        return std::ranges::any_of(std::span(usage->rgpszUsageIdentifier, usage->cUsageIdentifier),
                                   [&](const char* identifier) { return identifier == wanted; });
    };
    if (has(szOID_KP_SMARTCARD_LOGON)) return eEkuSmartCardLogon;
    return has(szOID_PKIX_KP_CLIENT_AUTH) ? eEkuClientAuthentication : eEkuOther;
}

// Hands `visit` the record of each certificate that `accept` lets through, until it answers false or a certificate
// cannot be described. Smart-card certificates are never shown.
template <class Accept, class Visit>
void WalkStore(bool root, bool machine, Accept accept, Visit visit) {
    const CertStore store = OpenCertStore(root, machine);
    for (CertContext certificate; (certificate = GetNextCert(store.Get(), std::move(certificate), root));) {
        if (HasSmartCardLogonEku(certificate.Get()) || !accept(certificate.Get())) continue;
        CertEntryPtr entry = GetCertEntry(certificate.Get());
        if (!entry) return;
        entry->bMachineStore = machine;
        if (!visit(std::move(entry))) return;
    }
}

}  // namespace

CertHashBlob CertEntry::HashBlob() const {
    CertHashBlob blob{static_cast<uint32_t>(Hash().size()), {}};
    std::ranges::copy(Hash(), blob.bytes);
    return blob;
}

void FreeCertEntry(CertEntry* entry) { std::default_delete<CertEntry>()(entry); }

CertStore OpenCertStore(bool root, bool machine) {
    if (!root && !machine) return CertStore(CertOpenSystemStoreA(0, "MY"));
    const DWORD flags =
        machine ? CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_READONLY_FLAG : CERT_SYSTEM_STORE_CURRENT_USER;
    return CertStore(CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, flags, root ? "ROOT" : "MY"));
}

CertContext GetNextCert(HCERTSTORE store, CertContext previous, bool all) {
    if (!store) return {};
    // Both calls release the previous certificate.
    if (all) return CertContext(CertEnumCertificatesInStore(store, previous.Detach()));
    const DWORD keyUse = AT_SIGNATURE;
    return CertContext(
        CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_KEY_SPEC, &keyUse, previous.Detach()));
}

CertEntryPtr GetCertEntry(PCCERT_CONTEXT certificate) try {
    if (!certificate) return {};
    auto entry = std::make_unique<CertEntry>();

    entry->pszSubject = NameOf(certificate, CERT_NAME_UPN_TYPE);
    entry->pszUpn = entry->pszSubject.substr(0, kMaxUpn);
    for (const DWORD type : {CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_DNS_TYPE}) {
        if (entry->pszSubject.empty()) entry->pszSubject = NameOf(certificate, type);
    }
    entry->pszIssuerDc = NameOf(certificate, CERT_NAME_ATTR_TYPE, CERT_NAME_ISSUER_FLAG, szOID_DOMAIN_COMPONENT);
    entry->pszIssuer = NameOf(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG);
    entry->pszExpiry = ExpiryOf(certificate);
    entry->pszFriendlyName = FriendlyNameOf(certificate);

    DWORD hashLength = sizeof entry->rgbHash;
    if (!CertGetCertificateContextProperty(certificate, CERT_HASH_PROP_ID, entry->rgbHash, &hashLength)) return {};
    entry->cbHash = hashLength;
    entry->nEkuClass = EkuClassOf(certificate);
    return CertEntryPtr(entry.release());
} catch (const std::bad_alloc&) {
    return {};
}

bool HasSmartCardLogonEku(PCCERT_CONTEXT certificate) { return EkuClassOf(certificate) == eEkuSmartCardLogon; }

bool IsMachineCertTemplate(PCCERT_CONTEXT certificate) {
    const CERT_INFO& info = *certificate->pCertInfo;
    const CERT_EXTENSION* extension =
        CertFindExtension(szOID_ENROLL_CERTTYPE_EXTENSION, info.cExtension, info.rgExtension);
    if (!extension) return true;

    const Bytes decoded = QuerySized([&](void* buffer, DWORD* size) {
        return CryptDecodeObject(kEncodings, X509_UNICODE_ANY_STRING, extension->Value.pbData, extension->Value.cbData,
                                 0, buffer, size);
    });
    const auto name = ReadRecord<CERT_NAME_VALUE>(decoded);
    return !name || EqualsNoCase(ToAnsi(WideFieldText({name->Value.pbData, name->Value.cbData})), "Machine");
}

bool IsCertRevoked(HCERTSTORE store, PCCERT_CONTEXT certificate) {
    if (!store) return false;
    using RevocationList = Owned<PCCRL_CONTEXT, CertFreeCRLContext>;
    for (RevocationList list; (list = RevocationList(CertEnumCRLsInStore(store, list.Detach())));) {
        CRL_ENTRY* found = nullptr;
        if (CertFindCertificateInCRL(certificate, list.Get(), 0, nullptr, &found) && found) return true;
    }
    return false;
}

bool GetCertificatesFromStore(CertList& list, bool root, bool machine) try {
    const auto accept = [&](PCCERT_CONTEXT certificate) {
        return root || !machine || IsMachineCertTemplate(certificate);
    };
    WalkStore(root, machine, accept, [&](CertEntryPtr entry) {
        if (!entry->pszSubject.empty()) list.push_back(std::move(entry));
        return true;
    });
    return !list.empty();
} catch (const std::bad_alloc&) {
    return !list.empty();
}

bool IsSameCertHash(const CertHashBlob& left, const CertHashBlob& right) {
    return left.length == right.length && left.length <= kMaxCertHash &&
           std::equal(left.bytes, left.bytes + left.length, right.bytes);
}

bool IsCertEntryMatch(const CertEntry* entry, uint32_t mode, const void* value) {
    if (!entry || !value) return false;
    if (mode == eMatchHash) {
        return !entry->Hash().empty() && IsSameCertHash(entry->HashBlob(), *static_cast<const CertHashBlob*>(value));
    }
    if (mode != eMatchName) return false;
    const std::string_view name = static_cast<const char*>(value);
    return !name.empty() && (name == entry->pszUpn || name == entry->pszSubject || name == entry->pszFriendlyName);
}

CertEntryPtr FindCertEntry(uint32_t mode, const void* value, bool root, bool machine, uint32_t index) try {
    CertEntryPtr found;
    const auto acceptAll = [](PCCERT_CONTEXT) { return true; };
    WalkStore(root, machine, acceptAll, [&](CertEntryPtr entry) {
        if (IsCertEntryMatch(entry.Get(), mode, value) && index-- == 0) found = std::move(entry);
        return !found;
    });
    return found;
} catch (const std::bad_alloc&) {
    return {};
}

bool GetCertHashByName(const char* name, bool root, bool machine, CertHashBlob* hash) {
    const CertEntryPtr entry = FindCertEntry(eMatchName, name, root, machine, 0);
    if (!entry || !hash) return false;
    *hash = entry->HashBlob();
    return hash->length != 0;
}

HRESULT UnicodeToAnsi(const wchar_t* text, std::string* ansi) try {
    ansi->clear();
    if (!text || !*text) return S_OK;
    *ansi = ToAnsi(text);
    return ansi->empty() ? HRESULT_FROM_WIN32(GetLastError()) : S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

void DumpCertBlob(const char* what, const char* name, const CertHashBlob& blob) {
    std::string line = Format("%s '%s' blob is:", what, name);
    for (const uint8_t byte : std::span(blob.bytes, std::min(blob.length, kMaxCertHash))) line += Format(" %02x", byte);
    std::puts(line.c_str());
}

}  // namespace tarnex
