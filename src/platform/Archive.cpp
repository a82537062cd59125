#include "platform/Archive.h"

#include <utility>

#include "platform/Text.h"

namespace tarnex {
namespace {

struct ClassHeader {
    uint16_t tag;
    uint16_t schema;
    uint16_t nameLength;
};
static_assert(sizeof(ClassHeader) == 6);

constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr size_t kClassNameLimit = 64;

// In a text's length, these say that a wider field follows.
constexpr uint8_t kLongerThanByte = 0xFF;
constexpr uint16_t kLongerThanWord = 0xFFFF;
// Announces a text of wide characters, which no program of the suite writes.
constexpr uint16_t kWideText = 0xFFFE;

constexpr char kEndOfData[] = "An attempt was made to read past the end of the archive.";

constinit const CRuntimeClass* g_firstClass = nullptr;

}  // namespace

CFileException::CFileException(DWORD error) : runtime_error(SystemErrorText(error)), m_error(error) {}

CRuntimeClass::CRuntimeClass(const char* name, const CRuntimeClass* base, Factory create)
    : m_name(name), m_base(base), m_create(create), m_next(std::exchange(g_firstClass, this)) {}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
    const CRuntimeClass* record = g_firstClass;
    while (record && record->Name() != name) record = record->m_next;
    return record;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass& base) const {
    return this == &base || (m_base && m_base->IsDerivedFrom(base));
}

std::unique_ptr<CObject> CRuntimeClass::CreateObject() const { return m_create(); }

CArchive::CArchive(SharedBytes source) : m_loading(true), m_memory(std::move(source)), m_remaining(m_memory.Size()) {}

CArchive::CArchive(const File& source) : m_loading(true), m_file(&source) {
    const auto size = source.Size();
    const auto position = size ? source.Position() : std::nullopt;
    if (!position) throw CFileException();
    if (*position < *size) m_remaining = *size - *position;
}

void CArchive::Fail(const char* description) {
    MarkFailed();
    throw CArchiveException(description);
}

void CArchive::Require(size_t size) {
    if (m_failed || size > m_remaining) Fail(kEndOfData);
}

void CArchive::Read(ByteSpan buffer) {
    Require(buffer.size());
    if (!m_file) {
        std::ranges::copy(m_memory.View().last(m_remaining).first(buffer.size()), buffer.begin());
    } else if (const auto read = m_file->Read(buffer); !read) {
        MarkFailed();
        throw CFileException();
    } else if (*read < buffer.size()) {
        Fail(kEndOfData);
    }
    m_remaining -= buffer.size();
}

SharedBytes CArchive::ReadBytes(size_t size) {
    Require(size);
    // Read, never mapped: a disk error under a view would be a fault that ends the process.
    if (m_file) {
        return *SharedBytes::Make(size, [&](ByteSpan buffer) {
            Read(buffer);
            return size;
        });
    }
    const size_t offset = m_memory.Size() - m_remaining;
    m_remaining -= size;
    return *m_memory.Part(offset, size);
}

void CArchive::Write(ByteView bytes) { m_stored.insert(m_stored.end(), bytes.begin(), bytes.end()); }

template <PlainRecord T>
T CArchive::ReadValue() {
    T value{};
    Read(WritableBytesOf(value));
    return value;
}

uint32_t CArchive::Length32(size_t length) {
    if (!std::in_range<uint32_t>(length)) Fail("A value is too long for an archive.");
    return static_cast<uint32_t>(length);
}

uint32_t CArchive::ReadTextLength() {
    if (const auto length = ReadValue<uint8_t>(); length != kLongerThanByte) return length;
    const auto length = ReadValue<uint16_t>();
    if (length == kWideText) Fail("The archive holds a text of wide characters.");
    return length == kLongerThanWord ? ReadValue<uint32_t>() : length;
}

void CArchive::WriteTextLength(size_t length) {
    if (length < kLongerThanByte) return Write(BytesOf(static_cast<uint8_t>(length)));
    Write(BytesOf(kLongerThanByte));
    if (length < kWideText) return Write(BytesOf(static_cast<uint16_t>(length)));
    Write(BytesOf(kLongerThanWord));
    Write(BytesOf(Length32(length)));
}

void CArchive::Transfer(std::string& text) {
    if (IsLoading()) {
        text = BytesText(ReadBytes(ReadTextLength()).View());
    } else {
        WriteTextLength(text.size());
        Write(TextBytes(text));
    }
}

void CArchive::Transfer(SharedBytes& bytes) {
    if (IsLoading()) {
        bytes = ReadBytes(ReadValue<uint32_t>());
    } else {
        Write(BytesOf(Length32(bytes.Size())));
        Write(bytes.View());
    }
}

std::unique_ptr<CObject> CArchive::ReadObject(const CRuntimeClass& wanted) {
    const auto header = ReadValue<ClassHeader>();
    if (header.tag != kNewClassTag || header.nameLength >= kClassNameLimit) Fail("The archive has no class header.");
    const CRuntimeClass* found = CRuntimeClass::FromName(BytesText(ReadBytes(header.nameLength).View()));
    if (!found || !found->IsDerivedFrom(wanted)) Fail("The archive holds an unexpected object.");
    if (header.schema != CRuntimeClass::kSchema) Fail("The archive holds an incorrect schema.");

    auto object = found->CreateObject();
    object->Serialize(*this);
    return object;
}

void CArchive::WriteObject(CObject& object) {
    if (!object.GetRuntimeClass()) Fail("The object is not serializable.");
    const std::string_view name = object.GetRuntimeClass()->Name();
    Write(BytesOf(ClassHeader{kNewClassTag, CRuntimeClass::kSchema, static_cast<uint16_t>(name.size())}));
    Write(TextBytes(name));
    object.Serialize(*this);
}

}  // namespace tarnex
