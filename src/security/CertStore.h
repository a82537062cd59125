// Describing, listing and finding the certificates of the system stores. The user's stores are those of whoever the
// calling thread runs as. Failures are results: nothing is traced or thrown.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Handle.h"

namespace tarnex {

constexpr uint32_t kMaxCertHash = 150;

struct CertHashBlob {
    uint32_t length;
    uint8_t bytes[kMaxCertHash];
};

// Best first.
enum CertGrade : uint32_t { eGradeNone, eGradeUserAndDomain, eGradeDomainOnly, eGradeUserOnly, eGradeNeither };

enum CertEkuClass : uint32_t { eEkuNoList, eEkuClientAuthentication, eEkuSmartCardLogon, eEkuOther };

// A text that the certificate lacks is empty.
struct CertEntry {
    std::string pszSubject;  // the UPN, else the display name, else the DNS name
    std::string pszUpn;      // at most 59 characters
    std::string pszIssuer;
    std::string pszIssuerDc;
    std::string pszExpiry;  // the user's short date, in local time
    std::string pszFriendlyName;
    uint32_t cbHash = 0;
    uint8_t rgbHash[kMaxCertHash] = {};
    bool bMachineStore = false;
    CertGrade nGrade = eGradeNone;
    CertEkuClass nEkuClass = eEkuNoList;

    // Empty when the length is beyond the field.
    ByteView Hash() const { return {rgbHash, cbHash <= kMaxCertHash ? cbHash : 0}; }
    CertHashBlob HashBlob() const;
};

void FreeCertEntry(CertEntry* entry);

// The pointer and the list release their records through FreeCertEntry.
using CertEntryPtr = Owned<CertEntry*, FreeCertEntry>;
using CertList = std::vector<CertEntryPtr>;

inline void CloseCertStore(HCERTSTORE store) { CertCloseStore(store, 0); }
using CertStore = Owned<HCERTSTORE, CloseCertStore>;
using CertContext = Owned<PCCERT_CONTEXT, CertFreeCertificateContext>;

// "ROOT" or else "MY"; the machine's are read-only.
CertStore OpenCertStore(bool root, bool machine);
// Starts with an empty `previous`. Unless `all` is set, only certificates with a signature key count.
CertContext GetNextCert(HCERTSTORE store, CertContext previous, bool all);

CertEntryPtr GetCertEntry(PCCERT_CONTEXT certificate);
bool HasSmartCardLogonEku(PCCERT_CONTEXT certificate);
// Also true for a certificate that names no template.
bool IsMachineCertTemplate(PCCERT_CONTEXT certificate);
bool IsCertRevoked(HCERTSTORE store, PCCERT_CONTEXT certificate);

// Appends to the list, and tells whether it then holds anything.
bool GetCertificatesFromStore(CertList& list, bool root, bool machine);

// What `value` points to: a terminated name, or a CertHashBlob.
enum CertMatchMode : uint32_t { eMatchName, eMatchHash };

bool IsCertEntryMatch(const CertEntry* entry, uint32_t mode, const void* value);
// `index` counts the matches, from 0.
CertEntryPtr FindCertEntry(uint32_t mode, const void* value, bool root, bool machine, uint32_t index);
bool GetCertHashByName(const char* name, bool root, bool machine, CertHashBlob* hash);

bool IsSameCertHash(const CertHashBlob& left, const CertHashBlob& right);
HRESULT UnicodeToAnsi(const wchar_t* text, std::string* ansi);
// To standard output.
void DumpCertBlob(const char* what, const char* name, const CertHashBlob& blob);

}  // namespace tarnex
