/*
 * File attributes are filled in from real files in a temporary folder, from a path with no file
 * behind it and from an entry of an in-memory archive. The name and type come from the path, while
 * size, dates and write protection need readable file information. Several tests fill the same set
 * twice or start with values in it, to show which entries are replaced, removed or left alone.
 */
#include "cm/cmtime.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/basicfileattributes.h"
#include "media/model/pattributes.h"
#include "media/model/tests/fakenativefiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace Quelmarsh::QmMedia
{
namespace
{

using Quelmarsh::Testing::nativePath;
using Quelmarsh::Testing::Ref;
using Quelmarsh::Testing::TemporaryFolder;
using Quelmarsh::Testing::writeFile;

// The value of an entry as text (either width), "<none>" when there is none.
std::u16string attributeText16(IAttributes& set, const char8* id)
{
    FVariant value;
    if (set.get(id, value) != kResultOk) return u"<none>";
    if (value.getString16()) return value.getString16();
    // Widens byte by byte, which is right for ASCII text only; other UTF-8 text would come out
    // wrong.
    if (value.getString8())
        return std::u16string(value.getString8(), value.getString8() + strlen(value.getString8()));
    return u"<no text>";
}

int64 intOrMinusOne(IAttributes& set, const char8* id)
{
    FVariant value;
    // A missing entry reads as -1, which none of the sizes, dates or switches tested here should
    // equal.
    return set.get(id, value) == kResultOk ? value.getInt() : -1;
}

uint32 flagsOf(IAttributes& set, const char8* id)
{
    // An id that is not in the set gives 0, so a check for 8 or 10 also proves that the entry
    // exists.
    uint32 flags = 0;
    set.getFlags(id, flags);
    return flags;
}

// Each test gets a fixture of its own, so the set starts empty and the folder is not shared
// between tests.
class BasicFileAttributesTest : public testing::Test
{
protected:
    Ref<PAttributes> set{new PAttributes};
    TemporaryFolder folder;
};

TEST_F(BasicFileAttributesTest, FolderIsADirectoryUnlessTheSetNamesAType)
{
    std::filesystem::create_directory(folder / "Loops");
    auto path = nativePath(folder / "Loops", kPathFolder);
    setBasicFileAttributes(path.get(), set.get());

    EXPECT_EQ(attributeText16(*set, "FileType"), u"Directory");
    EXPECT_EQ(flagsOf(*set, "FileType"), 10u);
    EXPECT_EQ(attributeText16(*set, "FileName"), u"Loops");
    EXPECT_EQ(flagsOf(*set, "FileName"), 8u);
    FVariant stored;
    ASSERT_EQ(set->get("FilePath", stored), kResultOk);
    void* view = nullptr;
    ASSERT_EQ(stored.getObject()->queryInterface(IPath2::iid, &view), kResultOk);
    // Takes over the reference that queryInterface added, so the view is released with the test.
    Ref<IPath2> storedPath(static_cast<IPath2*>(view));
    EXPECT_NE(storedPath.get(), path->asInterface()) << "a copy of the path";
    Ref<FNPath> copy(FNPath::fromIPath(storedPath.get()));
    // The stored path is a different object, so its text is compared to show that it names the
    // same folder.
    EXPECT_EQ(copy->toUtf8String(), folder / "Loops");
    EXPECT_EQ(flagsOf(*set, "FilePath"), 10u);

    Ref<PAttributes> typed(new PAttributes);
    // A type already in the set wins over "Directory", so callers can name their own before the
    // call.
    typed->set("FileType", FVariant(u"Custom"), 10);
    setBasicFileAttributes(path.get(), typed.get());
    EXPECT_EQ(attributeText16(*typed, "FileType"), u"Custom");
}

TEST_F(BasicFileAttributesTest, FileFactsAndWriteProtection)
{
    writeFile(folder / "kick.wav", "0123456789");
    ::chmod((folder / "kick.wav").c_str(), 0444);
    auto path = nativePath(folder / "kick.wav");

    setBasicFileAttributes(path.get(), set.get());
    // The type is the file's extension in capitals.
    EXPECT_EQ(attributeText16(*set, "FileType"), u"WAV");
    // Mode 0444 leaves no one write permission, which is recorded as 1.
    EXPECT_EQ(intOrMinusOne(*set, "FileWriteProtect"), 1);
    EXPECT_EQ(flagsOf(*set, "FileWriteProtect"), 10u);
    EXPECT_EQ(intOrMinusOne(*set, "FileSize"), 10);
    CmTime modified;
    CmTime created;
    // The expected dates are read from the file system itself, since the test cannot know when the
    // file was created.
    ASSERT_TRUE(FNFileSystem::instance()->getDates(path.get(), modified, created));
    EXPECT_EQ(intOrMinusOne(*set, "FileDModified"), static_cast<int64>(modified.seconds()));
    EXPECT_EQ(intOrMinusOne(*set, "FileDCreated"), static_cast<int64>(created.seconds()));

    ::chmod((folder / "kick.wav").c_str(), 0644);
    setBasicFileAttributes(path.get(), set.get());
    // The set still held the 1 from the first call. A writable file has the entry removed, not set
    // to 0.
    EXPECT_FALSE(set->contains("FileWriteProtect"));
}

TEST_F(BasicFileAttributesTest, UnreadableInformationLeavesTheFileFactsAlone)
{
    auto path = nativePath(folder / "missing.aif");
    // An odd size put in beforehand, so that a failed read which reset it to 0 would show.
    set->set("FileSize", FVariant(int64(77)), 10);
    setBasicFileAttributes(path.get(), set.get());
    EXPECT_EQ(attributeText16(*set, "FileName"), u"missing.aif");
    // Name and type need only the path, so they are set although no such file exists.
    EXPECT_EQ(attributeText16(*set, "FileType"), u"AIF");
    EXPECT_EQ(intOrMinusOne(*set, "FileSize"), 77);
    EXPECT_FALSE(set->contains("FileWriteProtect"));

    Ref<PAttributes> plain(new PAttributes);
    setBasicFileAttributes(nativePath(folder / "README").get(), plain.get());
    EXPECT_FALSE(plain->contains("FileType")) << "neither a type name nor an extension";

    // Neither call has anything to check afterwards: a null path or a null set must simply be
    // accepted.
    setBasicFileAttributes(path.get(), nullptr);
    setBasicFileAttributes(nullptr, set.get());
}

// An archive whose entries have dates, so that their information can be read.
class DatedArchive : public Quelmarsh::Testing::MemoryArchive
{
public:
    using MemoryArchive::MemoryArchive;
    // Leaves both times as they were passed in; only the success matters here.
    bool getDates(FPath*, CmTime&, CmTime&) override { return true; }
};

TEST_F(BasicFileAttributesTest, NothingInsideAnArchiveIsWritable)
{
    Ref<DatedArchive> archive(new DatedArchive({{u"/Sounds/a.wav", "abcd"}}));
    FArchiveManager* manager = FArchiveManager::instance();
    ASSERT_TRUE(manager->registerArchive(archive.get(), String(u"qyxsound"), String(u"0A1B")));
    // The scheme and the volume id match the registration above, which is how the path leads to
    // this archive.
    Ref<FNPath> path(FNPath::fromNativePath(u"qyxsound://0A1B/Sounds/a.wav", kPathFile));

    setBasicFileAttributes(path.get(), set.get());
    EXPECT_EQ(intOrMinusOne(*set, "FileWriteProtect"), 1);
    // The size is that of the archive entry: the four characters of "abcd".
    EXPECT_EQ(intOrMinusOne(*set, "FileSize"), 4);
    // The manager is shared by the whole process, so the archive would otherwise stay registered
    // for later tests.
    manager->unregisterArchive(String(u"qyxsound"), String(u"0A1B"), true);
}

TEST_F(BasicFileAttributesTest, ReadablePaths)
{
    writeFile(folder / "a.wav", "x");
    EXPECT_TRUE(isReadablePath(nativePath(folder / "a.wav").get()));
    // A missing file is not readable, but the missing folder below passes because only files are
    // looked up.
    EXPECT_FALSE(isReadablePath(nativePath(folder / "gone.wav").get()));
    EXPECT_TRUE(isReadablePath(nativePath(folder / "gone", kPathFolder).get())) << "folders are not tested";
    EXPECT_FALSE(isReadablePath(nullptr));
}

} // namespace
} // namespace Quelmarsh::QmMedia
