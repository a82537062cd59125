// KD6.dat, and what keeps the three pairs of lists in step.
#include "firmware/KD6Log.h"
#include "firmware/KD6ProfileSync.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "suite/Settings.h"

namespace tarnex {
namespace {

File OpenStoreFile() {
    const auto folder = ReadTextSetting(eProductFolder, 200);
    const std::string path =
        folder ? JoinPath(*folder, "bin\\KD6.dat") : "C:\\Program Files\\Quelt\\WiFi\\bin\\KD6.dat";
    File file = File::Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (!file) SyncLog("KD6Eng - File creation error - INVALID_HANDLE_VALUE");
    return file;
}

}  // namespace

// A file that is too short, as a new one is, leaves the lists alone and is no failure.
bool CKD6ProfileSync::SW_ReadProfiles() {
    const File file = OpenStoreFile();
    KD6ProfileListPair lists;
    const auto read = file ? file.Read(WritableBytesOf(lists)) : std::nullopt;
    if (read == sizeof lists) {
        BoundCounts(lists);
        m_stored = lists;
    }
    return read.has_value();
}

// One write over the old content, so that a service that is killed leaves the old lists or the new.
bool CKD6ProfileSync::SW_WriteProfiles() const {
    const File file = OpenStoreFile();
    return file && file.Write(BytesOf(m_stored));
}

void CKD6ProfileSync::CompareProfileStores() {
    KD6ProfileEntry entry{};
    entry.checksum = m_checksum;
    SetFieldCut(entry.name, m_name);
    SetFieldCut(entry.ssid, FieldText(m_record.ssid));
    SetFieldCut(entry.user, m_userName);

    KD6ProfileList& stored = ListOf(m_stored, m_kind);
    const StoreComparison sw = SW_StorageCompare(stored, m_kind, entry);
    m_swResult = sw.result;
    bSWStorageFull = sw.full;
    SW_StorageReorder(stored, sw.place, entry);

    const StoreComparison fw = FW_StorageCompare(ListOf(m_firmware, m_kind), m_kind, m_name);
    m_fwResult = fw.result;
    bFWStorageFull = fw.full;
    m_record.priority = fw.place;
}

bool CKD6ProfileSync::ProfileInOtherStore() {
    const auto index = IndexOf(EntriesOf(m_kind == eUserProfiles ? m_firmware.admin : m_firmware.user), m_name);
    if (index) SyncLog("KD6Eng - ProfileInOtherStore - PR_DUPLICATE %x:(%s)", *index, m_name);
    return index.has_value();
}

bool CKD6ProfileSync::SW_PurgeDeletedProfiles() {
    SyncLog("KD6Eng - SW_PurgeDeletedProfiles SW_Store U count:%d", m_stored.user.count);
    const bool userRemoved = SW_PurgeStore(eUserProfiles, m_stored.user, m_database.user);
    SyncLog("KD6Eng - SW_PurgeDeletedProfiles SW_Store A count:%d", m_stored.admin.count);
    const bool adminRemoved = SW_PurgeStore(eAdminProfiles, m_stored.admin, m_database.admin);
    return userRemoved || adminRemoved;
}

bool CKD6ProfileSync::SW_PurgeStore(KD6ProfileKind kind, KD6ProfileList& stored, const KD6ProfileList& database) {
    const bool firmwareListRead = kind == eUserProfiles || m_firmwareAdminListRead;
    bool removed = false;
    stored.count = std::min(stored.count, kListCapacity - 1);
    for (int32_t i = stored.count - 1; i >= 0; --i) {
        if (!SW_Not_In_DB(stored.entries[i], database, m_userName)) continue;
        const std::string name = FieldText(stored.entries[i].name);
        // A pass that was killed after its delete leaves an entry whose delete can never succeed again.
        const bool goneAlready = firmwareListRead && IsNewInList(ListOf(m_firmware, kind), name);
        if (FW_ProfileDelete(kind, name) || goneAlready) {
            SW_ProfileDelete(stored, i);
            removed = true;
        } else {
            SyncLog("KD6Eng - - ERROR -- FW Failure");
        }
    }
    return removed;
}

void CKD6ProfileSync::DumpAllStores() const {
    SyncLog("KD6Eng :");
    DumpStore(m_database.admin, "DB - Admin");
    DumpStore(m_database.user, "DB - User");
    DumpStore(m_stored.admin, "SW - Admin");
    DumpStore(m_stored.user, "SW - User");
    DumpStore(m_firmware.admin, "FW - Admin");
    DumpStore(m_firmware.user, "FW - User");
    SyncLog("KD6Eng :");
}

void CKD6ProfileSync::DumpProfileState() const {
    constexpr struct {
        const char* firmware;
        const char* stored;
    } kResults[] = {
        {"KD6Eng - FW_ProfileState - PR_IS_NEW", "KD6Eng - SW_ProfileState - PR_IS_NEW"},
        {"KD6Eng - FW_ProfileState - PR_DUPLICATE", "KD6Eng - SW_ProfileState - PR_DUPLICATE"},
        {"KD6Eng - FW_ProfileState - PR_UPDATED", "KD6Eng - SW_ProfileState - PR_UPDATED"},
    };
    WriteSyncLog(kResults[m_fwResult].firmware);
    WriteSyncLog(kResults[m_swResult].stored);
    WriteSyncLog(bSWStorageFull ? "KD6Eng - bSWStorageFull -- FULL" : "KD6Eng - bSWStorageFull -- Space");
    WriteSyncLog(bFWStorageFull ? "KD6Eng - bFWStorageFull -- FULL" : "KD6Eng - bFWStorageFull -- Space");
}

}  // namespace tarnex
