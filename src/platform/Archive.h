// Object serialization, in the format that the suite's programs exchange.
#pragma once

#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/File.h"
#include "platform/SharedBytes.h"

namespace tarnex {

class CArchive;
class CObject;

// The data end early, or are not what was asked for.
class CArchiveException : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

// A file operation failed. The description is the system's.
class CFileException : public std::runtime_error {
public:
    explicit CFileException(DWORD error = GetLastError());

    DWORD Error() const { return m_error; }

private:
    DWORD m_error;
};

// Lets an archive create an object by the name of its class. A record joins the known classes when it is built and
// never leaves them, so it must be a global.
class CRuntimeClass {
public:
    static constexpr uint16_t kSchema = 1;

    template <class Class>
    static CRuntimeClass Of(const char* name, const CRuntimeClass* base = nullptr) {
        return {name, base, []() -> std::unique_ptr<CObject> { return std::make_unique<Class>(); }};
    }

    CRuntimeClass(const CRuntimeClass&) = delete;
    CRuntimeClass& operator=(const CRuntimeClass&) = delete;

    // Null when no class has this name.
    static const CRuntimeClass* FromName(std::string_view name);

    std::string_view Name() const { return m_name; }
    // Also true for the class itself.
    bool IsDerivedFrom(const CRuntimeClass& base) const;
    std::unique_ptr<CObject> CreateObject() const;

private:
    using Factory = std::unique_ptr<CObject> (*)();
    CRuntimeClass(const char* name, const CRuntimeClass* base, Factory create);

    const char* m_name;
    const CRuntimeClass* m_base;
    Factory m_create;
    const CRuntimeClass* m_next;
};

// A serializable class has a static member `s_class`, which its GetRuntimeClass gives.
class CObject {
public:
    virtual ~CObject() = default;

    // Null for a class that is not serializable.
    virtual const CRuntimeClass* GetRuntimeClass() const { return nullptr; }
    virtual void Serialize(CArchive&) {}
};

// Loads from a file or from memory, or stores into memory. A read that cannot be satisfied throws, before it allocates
// anything, and so does every read after it. An error of the file itself is a CFileException.
class CArchive {
public:
    // Stores.
    CArchive() = default;
    explicit CArchive(SharedBytes source);
    // Loads from the file's position on. The file must outlive the archive.
    explicit CArchive(const File& source);

    bool IsLoading() const { return m_loading; }
    bool IsStoring() const { return !m_loading; }
    // An operation has failed, even if its exception was caught: what was loaded or stored is not whole.
    bool Failed() const { return m_failed; }
    void MarkFailed() { m_failed = true; }
    ByteView Stored() const { return m_stored; }

    // Each reads or writes its argument, as the archive loads or stores.
    template <PlainRecord T>
    void Transfer(T& value) {
        IsLoading() ? Read(WritableBytesOf(value)) : Write(BytesOf(value));
    }
    // A length of one, three or seven bytes, and then the characters.
    void Transfer(std::string& text);
    // A 32-bit length, and then the bytes.
    void Transfer(SharedBytes& bytes);

    void Read(ByteSpan buffer);
    // From memory, the result shares the archive's buffer.
    SharedBytes ReadBytes(size_t size);
    void Write(ByteView bytes);

    // One object behind its class header. The class must be `wanted` or derive from it.
    std::unique_ptr<CObject> ReadObject(const CRuntimeClass& wanted);
    void WriteObject(CObject& object);

private:
    template <PlainRecord T>
    T ReadValue();
    uint32_t ReadTextLength();
    void WriteTextLength(size_t length);
    uint32_t Length32(size_t length);
    void Require(size_t size);
    [[noreturn]] void Fail(const char* description);

    bool m_loading = false;
    bool m_failed = false;
    const File* m_file = nullptr;
    SharedBytes m_memory;
    uint64_t m_remaining = 0;
    Bytes m_stored;
};

template <std::derived_from<CObject> Class>
CArchive& operator>>(CArchive& archive, std::unique_ptr<Class>& object) {
    object.reset(static_cast<Class*>(archive.ReadObject(Class::s_class).release()));
    return archive;
}

}  // namespace tarnex
