#include "platform/Archive.h"

#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

struct Shape : CObject {
    static const CRuntimeClass s_class;
    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
};

struct Circle : Shape {
    static const CRuntimeClass s_class;
    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override { archive.Transfer(radius); }

    uint32_t radius = 0;
};

const CRuntimeClass Shape::s_class = CRuntimeClass::Of<Shape>("S");
const CRuntimeClass Circle::s_class = CRuntimeClass::Of<Circle>("C", &Shape::s_class);

CArchive Loading(const std::string& digits) { return CArchive(SharedBytes::CopyOf(Hex(digits))); }

}  // namespace

TEST(Archive, ATextsLengthTakesOneThreeOrSevenBytes) {
    const std::pair<size_t, const char*> cases[] = {
        {0, "00"}, {254, "fe"}, {255, "ff ff00"}, {0xFFFD, "ff fdff"}, {0xFFFE, "ff ffff feff0000"}};
    for (const auto& [length, prefix] : cases) {
        std::string text(length, 'x');
        Bytes expected = Hex(prefix);
        expected.insert(expected.end(), length, 'x');
        CArchive storing;
        storing.Transfer(text);
        EXPECT_TRUE(std::ranges::equal(storing.Stored(), expected)) << length;

        std::string loaded = "earlier";
        CArchive(SharedBytes::CopyOf(expected)).Transfer(loaded);
        EXPECT_TRUE(loaded == text) << length;
    }
}

TEST(Archive, NothingIsReadAfterALengthThatCannotBeMet) {
    for (const char* digits : {"03 6162", "ff ffff ffffffff 6162", "ff feff 016100"}) {
        CArchive archive = Loading(digits);
        std::string text = "earlier";
        EXPECT_THROW(archive.Transfer(text), CArchiveException);
        EXPECT_EQ(text, "earlier");
        EXPECT_TRUE(archive.Failed());
        uint8_t next;
        EXPECT_THROW(archive.Transfer(next), CArchiveException);
    }
}

TEST(Archive, AFileThatCannotBeReadIsAnException) {
    const std::string path = ScratchFolder() + "archive";
    WriteFileText(path, std::string(1 << 20, 'x'));
    const File writeOnly = File::Open(path, GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_EQ(writeOnly.Size(), 1u << 20);
    CArchive archive(writeOnly);
    EXPECT_THROW(archive.ReadBytes(1 << 20), CFileException);
    EXPECT_TRUE(archive.Failed());
}

TEST(Archive, CreatesOnlyTheWantedClassOrOneDerivedFromIt) {
    CArchive derived = Loading("ffff 0100 0100 43 07000000");
    std::unique_ptr<Shape> shape;
    derived >> shape;
    EXPECT_EQ(dynamic_cast<Circle&>(*shape).radius, 7u);

    for (const char* header : {"ffff 0100 0100 53", "ffff 0100 0100 58", "ffff 0200 0100 43", "0180 0100 0100 43"}) {
        EXPECT_THROW(Loading(header + std::string("07000000")).ReadObject(Circle::s_class), CArchiveException)
            << header;
    }
}

}  // namespace tarnex::test
