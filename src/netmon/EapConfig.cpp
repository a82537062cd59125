// The stored digests were made from this exact form, so even the search positions must not change.
#define TRACE_SOURCE "netmon/AcmHandler.cpp"

#include "netmon/EapConfig.h"

#include "common/LogonUser.h"
#include "common/Trace.h"
#include "platform/Text.h"
#include "security/CertStore.h"
#include "security/ProfileMgrUtil.h"

namespace tarnex {
namespace {

constexpr size_t kNone = std::string::npos;
constexpr uint32_t kCaLookupMessageId = 0x46CE1;

// The profile library puts the same one into the form that it digests.
constexpr char kSuiteNamespace[] = "urn:quelt:dadavavu:eap";
// The closing bracket is left off so that a tag with attributes matches too.
constexpr char kEncryptedData[] = "<EncryptedData";

enum EapKind : uint32_t { eEapSim = 6, eEapTunnel = 7, eEapAka = 8 };
enum CredentialMode : uint32_t { eCredentialsInProfile, eCredentialsOfWindows, eCredentialsOnRequest };

// Whether the end marker outlives the replacement: Keep leaves it in the text, Replace takes it
// out with the span.
enum class End { Keep, Replace };

// Replaces what lies between `start` and the next `end`. False, with nothing changed, when either is missing.
bool ReplaceSpan(std::string& xml, size_t start, std::string_view end, End what, std::string_view replacement) {
    // A `start` of kNone needs no check of its own: a search from there finds nothing, so callers
    // pass the result of find straight in.
    const size_t endAt = xml.find(end, start);
    if (endAt == kNone) return false;
    xml.replace(start, endAt - start + (what == End::Replace ? end.size() : 0), replacement);
    return true;
}

// After a replacement the search resumes one character beyond the tag, and so passes over a tag that follows directly.
size_t Beyond(size_t tagAt, std::string_view tag) { return tagAt + tag.size() + 1; }

// These two give the position at which the search resumes.
size_t ReplaceEncrypted(std::string& xml, size_t position, std::string_view closingTag, std::string_view text) {
    const size_t start = xml.find(kEncryptedData, position);
    if (!ReplaceSpan(xml, start, closingTag, End::Keep, text)) return position;
    // The closing tag is looked up again because the new text has moved it. When nothing was
    // replaced, the position comes back unchanged and the next step searches from the same place.
    return Beyond(xml.find(closingTag, start), closingTag);
}

size_t EmptyPacList(std::string& xml, size_t position) {
    constexpr char kEmptyList[] = "<validateWithSpecificPacs/>";
    const size_t start = xml.find("<validateWithSpecificPacs>", position);
    if (!ReplaceSpan(xml, start, "</validateWithSpecificPacs>", End::Replace, kEmptyList)) return position;
    // The empty element is 27 characters long, so a list found at 100 resumes the search at 128.
    return Beyond(start, kEmptyList);
}

std::string ProtectedIdentityOf(const QUELT_WLAN_PROFILE& profile) {
    switch (profile.Dot1xCredMode) {
        case eCredentialsInProfile: return FieldText(profile.Dot1xUsername);
        case eCredentialsOfWindows:
        case eCredentialsOnRequest: return "[username]";
        default: return "";
    }
}

void NormalizeTunnelMethod(std::string& xml, size_t position, const QUELT_WLAN_PROFILE& profile) {
    // Each step starts where the one before it stopped, so the calls must keep the order in which
    // the elements stand in the document.
    position = ReplaceEncrypted(xml, position, "</unprotectedIdentityPattern>", "anonymous");
    position = EmptyPacList(xml, position);
    position = ReplaceEncrypted(xml, position, "</protectedIdentityPattern>", ProtectedIdentityOf(profile));

    const size_t passwordAt = xml.find(kEncryptedData, position);
    if (passwordAt == kNone) return;
    // The erased span begins at passwordAt, so that offset stays valid and the password goes in
    // exactly where the encrypted element stood. In the other credential modes the element stays
    // empty.
    ReplaceSpan(xml, passwordAt, "</passwordFromProfile>", End::Keep, "");
    if (profile.Dot1xCredMode != eCredentialsInProfile) return;
    std::string password = FieldText(profile.Dot1xPassword);
    const WipeOnExit wipe(password);
    xml.insert(passwordAt, password);
}

void NormalizeCardMethod(std::string& xml, size_t config, const char* elementStart) {
    size_t method = xml.find("<EapSim", config);
    if (method == kNone) method = xml.find("<EapAka", config);

    // With a decorative identity the method element stays and loses just its alternative identity.
    // Without one, everything from the method element up to the end of Config becomes a single
    // empty element, named by the caller's `elementStart` and not by the tag found here.
    if (xml.find("<decorativeIdentity", method) != kNone) {
        ReplaceSpan(xml, xml.find("<alternativeIdentity", method), "</alternativeIdentity>", End::Replace, "");
    } else {
        ReplaceSpan(xml, method, "</Config", End::Keep, Format("%s\"%s\"%s", elementStart, kSuiteNamespace, "/>"));
    }
}

bool ListUserRootStore(CertList& certificates) {
    UserImpersonation user;
    if (user) {
        TRACE(kTraceNormal, "GetCertificatesFromStore: Successfully impersonated logon user");
    } else {
        // Read before the trace calls, which could overwrite the thread's last error.
        const DWORD error = GetLastError();
        TraceMessage(kMessageLevel, kCaLookupMessageId, "FindCACert - iUser.ImpersonateLogonUser() failed");
        TRACE(kTraceNormal, "GetCertificatesFromStore: Failed to impersonate logon user %d.", error);
    }

    // The user's own root store is wanted, so the listing has to come before Revert. It also runs
    // when impersonation failed, then under the thread's current identity.
    const bool listed = GetCertificatesFromStore(certificates, /*root*/ true, /*machine*/ false);

    if (user) {
        if (!user.Revert()) TraceMessage(kMessageLevel, kCaLookupMessageId, "FindCACert - iUser.RevertToSelf() failed");
        TRACE(kTraceNormal, "GetCertificatesFromStore:RevertToSelf()");
    }
    return listed;
}

}  // namespace

void NormalizeEapConfig(std::string& xml, const _QUELT_WLAN_PROFILE_V120& profile) {
    // Must come first: later searches expect neighbouring tags to touch, as in the end marker of
    // RemoveUnknownCaCertificateId. Spaces stay, since they separate attributes.
    std::erase_if(xml, [](char character) { return std::string_view("\t\n\v\f\r").find(character) != kNone; });

    if (const size_t config = xml.find("<Config"); config != kNone) {
        constexpr char kPlainTag[] = "<Config>";
        // Drops the attributes of Config. `config` stays valid because the replacement begins
        // there; with Config at 10, the search resumes at 10 + 8 + 1 = 19.
        const size_t position = ReplaceSpan(xml, config, ">", End::Replace, kPlainTag) ? Beyond(config, kPlainTag) : 0;
        switch (profile.Dot1xAlgorithm) {
            case eEapSim: NormalizeCardMethod(xml, config, "<EapSim xmlns="); break;
            case eEapAka: NormalizeCardMethod(xml, config, "<EapAka xmlns="); break;
            case eEapTunnel: NormalizeTunnelMethod(xml, position, profile); break;
        }
    }
    // Runs for every algorithm, and even when there is no Config element.
    RemoveUnknownCaCertificateId(xml);
}

// True when an element was removed. It looks at the first specific-CA block that ends in a
// certificateId, and there at the last certificateId.
bool RemoveUnknownCaCertificateId(std::string& xml) {
    const size_t hashEnd = xml.find("</certificateId></validateChainWithSpecificCa>");
    if (hashEnd == kNone) return false;

    size_t element = kNone;
    size_t hashStart = 0;
    // Walks forward to the last opening tag before hashEnd. A missing tag gives kNone, which is
    // not below hashEnd and so ends the loop as well.
    for (;;) {
        const size_t tag = xml.find("<certificateId", hashStart);
        const size_t tagEnd = xml.find('>', tag);
        if (tagEnd >= hashEnd) break;
        element = tag;
        hashStart = tagEnd + 1;
    }
    if (element == kNone || FindCACert(xml.substr(hashStart, hashEnd - hashStart))) return false;
    // For `<certificateId>AB</certificateId>` at 0, hashEnd is 17 and the next bracket is at 32,
    // so 33 characters go and the enclosing closing tag stays.
    xml.erase(element, xml.find('>', hashEnd) + 1 - element);
    return true;
}

bool FindCACert(const std::string& hashText) {
    CertList certificates;
    if (!ListUserRootStore(certificates)) {
        TraceMessage(kMessageLevel, kCaLookupMessageId, "FindCACert - GetCertificatesFromStore() failed");
        TRACE(kTraceWarning, "FindCACert - GetCertificatesFromStore() failed");
        // A store that cannot be listed counts as not holding the certificate, so
        // RemoveUnknownCaCertificateId then drops the element.
        return false;
    }
    return std::ranges::any_of(certificates, [&](const CertEntryPtr& entry) {
        char text[200] = {};
        CProfileMgrUtil::BytesToHex(entry->rgbHash, text, static_cast<uint32_t>(entry->Hash().size()), sizeof text);
        // An exact text comparison: `hashText` must have the letter case and layout that
        // BytesToHex writes.
        return FieldText(text) == hashText;
    });
}

}  // namespace tarnex
