/*
 * Runs the file system object against temporary folders, from existence, creation and moving to
 * legal names, trash and links, and at the end through its component interface. Changes on disk
 * are mostly checked with std::filesystem or stat, and the path object is checked where an
 * operation rewrites its argument. Replaced native calls supply a refused opening and a fixed time
 * of day. They stay in force until replaced again, so a test that installs them has to put the
 * former ones back.
 */
#include "base/classfactory.h"
#include "base/istring.h"
#include "cm/cmdate.h"
#include "cm/cmstring.h"
#include "cm/cmtime.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/ffilestream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;
namespace fs = std::filesystem;

mode_t permissionsOf(const std::string& path)
{
    struct stat status = {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

// Refuses every opening with "permission denied", as the system does for a file that
// this process may not read (a test running as root reads them all), and tells the
// time of day it was given.
class RefusingCalls : public NativeFiles::INativeCalls
{
public:
    int open(const char*, int, mode_t) override
    {
        errno = EACCES;
        return -1;
    }
    void localTimeOfDay(int& h, int& m, int& s) override
    {
        h = hour;
        m = minute;
        s = second;
    }
    // Minute and second have one digit, so the trash test also sees that no zero is padded:
    // 14:05:09 becomes "14-5-9".
    int hour = 14;
    int minute = 5;
    int second = 9;
};

// Installs calls for a scope and puts the former ones back in the destructor, which also runs when
// an ASSERT returns early. Declare it after the calls it installs: locals go in reverse order, so
// the pointer is replaced before its object is gone.
class ReplacedCalls
{
public:
    explicit ReplacedCalls(NativeFiles::INativeCalls* calls)
        : previous(NativeFiles::replaceNativeCalls(calls))
    {
    }
    ~ReplacedCalls() { NativeFiles::replaceNativeCalls(previous); }

private:
    NativeFiles::INativeCalls* previous;
};

class NativeFileSystemTest : public ::testing::Test
{
protected:
    FNFileSystem& system = nativeFileSystem();
    TemporaryFolder folder;
};

TEST_F(NativeFileSystemTest, ExistenceOfFoldersAndUnreadableFiles)
{
    fs::create_directory(folder / "dir");
    writeFile(folder / "locked", "x");
    ::chmod((folder / "locked").c_str(), 0);
    EXPECT_TRUE(system.exists(nativePath(folder / "dir").get()));
    EXPECT_TRUE(system.exists(nativePath(folder / "locked").get()));
    EXPECT_FALSE(system.exists(nativePath(folder / "missing").get()));

    RefusingCalls refusing;
    ReplacedCalls replaced(&refusing);
    auto locked = nativePath(folder / "locked");
    EXPECT_TRUE(system.exists(locked.get())) << "existence does not depend on reading";
    int32 error = 0;
    // The errno value comes out unchanged, not as a code of getErrorCode(), which would give -2006
    // here.
    EXPECT_EQ(system.openReadStream(locked.get(), 0, &error), nullptr);
    EXPECT_EQ(error, EACCES);
}

TEST_F(NativeFileSystemTest, FolderExistsMarksOnlyFolders)
{
    writeFile(folder / "file", "x");
    auto file = nativePath(folder / "file");
    EXPECT_FALSE(system.folderExists(file.get()));
    EXPECT_TRUE(file->isFile()) << "the kind stays";
    // The path is labelled as a file on purpose: on success folderExists() writes the folder kind
    // into its argument, while the failed call above left the kind alone.
    auto dir = nativePath(folder.path, kPathFile);
    EXPECT_TRUE(system.folderExists(dir.get()));
    EXPECT_TRUE(dir->isFolder());
}

TEST_F(NativeFileSystemTest, CreateFolderOfAFileMakesItsFolders)
{
    // The last part of a path with the file kind is taken as the file's name, so only "a" and
    // "a/b" are made; with the folder kind the last part is made too.
    auto path = nativePath(folder / "a/b/c.txt");
    EXPECT_TRUE(system.createFolder(path.get()));
    EXPECT_TRUE(fs::is_directory(folder / "a/b"));
    EXPECT_FALSE(fs::exists(folder / "a/b/c.txt"));
    EXPECT_TRUE(path->isFile());

    auto nested = nativePath(folder / "x/y", kPathFolder);
    EXPECT_TRUE(system.createFolder(nested.get()));
    EXPECT_TRUE(fs::is_directory(folder / "x/y"));
    EXPECT_FALSE(system.createFolder(nativePath("relative", kPathFolder).get()));
}

TEST_F(NativeFileSystemTest, UserDataIsCreatedForItsOwnerOnly)
{
    auto path = nativePath(folder / "private/data.db");
    // Opening for writing makes the missing folder as well. With a usual umask of 022 plain
    // creation would leave 0755 and 0644; the flag has to narrow both the folder and the file.
    Ref<FStream> stream(system.openWriteStream(path.get(), NativeFiles::kOpenOwnerOnly));
    ASSERT_TRUE(stream);
    EXPECT_EQ(permissionsOf(folder / "private"), 0700u);
    EXPECT_EQ(permissionsOf(folder / "private/data.db"), 0600u);
    auto other = nativePath(folder / "other", kPathFolder);
    EXPECT_TRUE(system.createPrivateFolder(other.get()));
    EXPECT_EQ(permissionsOf(folder / "other"), 0700u);
}

TEST_F(NativeFileSystemTest, MoveRefusesAnExistingTargetAndRenameReplaces)
{
    writeFile(folder / "a", "A");
    writeFile(folder / "b", "B");
    auto a = nativePath(folder / "a");
    auto b = nativePath(folder / "b");
    EXPECT_FALSE(system.move(a.get(), b.get(), true));
    EXPECT_EQ(readFile(folder / "a"), "A");
    EXPECT_EQ(readFile(folder / "b"), "B");

    // rename() takes a bare name in the same folder and replaces what stands there. It also
    // updates the path object, so from here the variable a names the file "b".
    EXPECT_TRUE(system.rename(a.get(), u"b"));
    EXPECT_EQ(readFile(folder / "b"), "A");
    EXPECT_FALSE(fs::exists(folder / "a"));
    EXPECT_EQ(a->nativeText(), folder / "b");

    auto c = nativePath(folder / "c");
    EXPECT_TRUE(system.move(a.get(), c.get(), true));
    EXPECT_EQ(readFile(folder / "c"), "A");
    EXPECT_EQ(a->nativeText(), folder / "c");

    auto missing = nativePath(folder / "missing");
    EXPECT_FALSE(system.rename(missing.get(), u"other"));
    EXPECT_EQ(missing->nativeText(), folder / "missing") << "the old name comes back";
}

TEST_F(NativeFileSystemTest, AMissingFile)
{
    auto path = nativePath(folder / "missing");
    CmTime modified;
    CmTime created;
    int32 error = 0;
    EXPECT_FALSE(system.removeFile(path.get()));
    // A missing file answers 0, the same as an empty one; a caller who must tell them apart has to
    // ask exists().
    EXPECT_EQ(system.getSize(path.get()), 0);
    EXPECT_FALSE(system.getDates(path.get(), modified, created));
    EXPECT_EQ(system.openReadStream(path.get(), 0, &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

TEST_F(NativeFileSystemTest, RemoveFolderKeepsAFolderWithItems)
{
    fs::create_directories(folder / "full");
    writeFile(folder / "full/item", "x");
    fs::create_directories(folder / "empty");
    EXPECT_FALSE(system.removeFolder(nativePath(folder / "full", kPathFolder).get(), false));
    EXPECT_TRUE(fs::exists(folder / "full/item"));
    EXPECT_TRUE(system.removeFolder(nativePath(folder / "empty", kPathFolder).get(), false));
    EXPECT_FALSE(fs::exists(folder / "empty"));
}

TEST_F(NativeFileSystemTest, SizesDatesAndPermissions)
{
    writeFile(folder / "f", bytePattern(1536));
    auto path = nativePath(folder / "f");
    EXPECT_EQ(system.getSize(path.get()), 1536);
    CmTime modified;
    CmTime created;
    EXPECT_TRUE(system.getDates(path.get(), modified, created));
    int32 year = 0;
    CmDate day = modified.getDate();
    day.getYear(year);
    // The file was just written, so the bound only tells a real date from an unset or epoch one
    // such as 1970.
    EXPECT_GE(year, 2024);
    EXPECT_TRUE(system.setWritable(path.get(), false));
    EXPECT_EQ(permissionsOf(folder / "f") & 0200, 0u);
    EXPECT_TRUE(system.setWritable(path.get(), true));
    EXPECT_EQ(permissionsOf(folder / "f") & 0200, 0200u);
    EXPECT_TRUE(system.isWritable(path.get()));
    bool writable = false;
    int64 size = 0;
    EXPECT_TRUE(system.getItemInfo(path.get(), modified, created, writable, size));
    EXPECT_TRUE(writable);
    EXPECT_EQ(size, 1536);
}

TEST_F(NativeFileSystemTest, SizeTexts)
{
    struct Case
    {
        uint64 size;
        int32 mode;
        const char16* text;
    };
    // Mode 0 picks the unit: 1024 still reads as bytes, 1536 becomes 1536 / 1024 = 1.500 KB. Modes
    // 1, 2 and 3 fix bytes, KB and MB, so 3 << 30 bytes read as 3145728 KB or 3072 MB. Three
    // decimals are given even for whole bytes.
    const Case cases[] = {
        {500, 0, u"500.000 Bytes"},         {1024, 0, u"1024.000 Bytes"},    {1536, 0, u"1.500 KB"},
        {1536, 1, u"1536.000 Bytes"},       {3ull << 30, 3, u"3072.000 MB"}, {3ull << 30, 0, u"3.000 GB"},
        {3ull << 30, 2, u"3145728.000 KB"},
    };
    for (const Case& c : cases)
    {
        writeFile(folder / "f", "");
        // resize_file() needs an existing file, hence the empty one first. Growing it leaves a
        // hole, so on a file system with sparse files the 3 GB cases take hardly any space.
        fs::resize_file(folder / "f", c.size);
        String text;
        EXPECT_TRUE(system.getSizeText(nativePath(folder / "f").get(), text, c.mode));
        EXPECT_EQ(std::u16string(text.text16()), c.text) << c.size << " " << c.mode;
    }
    String text;
    EXPECT_FALSE(system.getSizeText(nativePath(folder / "missing").get(), text, 0));
}

TEST(NativeNames, LegalNamesAndFolders)
{
    struct Case
    {
        const char16* name;
        char16 replacement;
        bool trim;
        const char16* result;
        bool changed;
    };
    // A replacement of 0 means '_'. Trimming takes spaces and tabs off the ends, so "  x*y\t "
    // becomes "x-y". The answer tells whether the text changed, which is false for "plain"
    // although trimming was asked for.
    const Case names[] = {
        {u"a/b?c", 0, false, u"a_b_c", true},
        {u"  x*y\t ", u'-', true, u"x-y", true},
        {u"plain", 0, true, u"plain", false},
        {u"a\nb\rc", 0, false, u"a_b_c", true},
    };
    for (const Case& c : names)
    {
        String name(c.name);
        EXPECT_EQ(nativeFileSystem().makeLegalName(name, c.replacement, c.trim), c.changed);
        EXPECT_EQ(std::u16string(name.text16()), c.result);
    }
    String longName;
    longName.assign(u'n', 1100);
    nativeFileSystem().makeLegalName(longName, 0, false);
    EXPECT_EQ(longName.length(), 1024);

    String folder(u"*?");
    // Without a replacement '*' becomes 'x' and '?' becomes 'S'; with one, both take it. A slash
    // stays, since it separates folders here, unlike in makeLegalName().
    EXPECT_TRUE(FNFileSystem::makeLegalFolder(folder, 0));
    EXPECT_EQ(std::u16string(folder.text16()), u"xS");
    String replaced(u"a*?/");
    EXPECT_TRUE(FNFileSystem::makeLegalFolder(replaced, u'_'));
    EXPECT_EQ(std::u16string(replaced.text16()), u"a__/");
    String empty;
    EXPECT_FALSE(FNFileSystem::makeLegalFolder(empty, 0));
}

TEST(NativeNames, ErrorCodesAndTexts)
{
    const std::pair<int32, int32> codes[] = {
        {0, 0},          {EPERM, -2006}, {EACCES, -2006},       {ENOENT, -2002}, {EIO, -2001},
        {ENOSPC, -2004}, {EROFS, -2005}, {ENAMETOOLONG, -2003}, {EINVAL, -2000},
    };
    for (const auto& [error, code] : codes)
        EXPECT_EQ(FNFileSystem::getErrorCode(error), code) << error;
    String text;
    FNFileSystem::getErrorText(ENOENT, text);
    EXPECT_EQ(std::u16string(text.text16()), u"The file/folder could not be found at this location.");
    String other;
    FNFileSystem::getErrorText(EINVAL, other);
    EXPECT_TRUE(ConstString(other).startsWith(
        ConstString(u"An unexpected error occurred. The system's description is: ")));
    // The fixed opening is 59 characters long, so this asks for at least two characters of the
    // system's own description.
    EXPECT_GT(other.length(), 60);
}

TEST_F(NativeFileSystemTest, TrashingANameTheTrashHoldsRenamesFirst)
{
    // The trash lies under XDG_DATA_HOME, so pointing it into the temporary folder keeps the test
    // out of the user's own trash.
    ScopedEnvironment data("XDG_DATA_HOME", folder / "data");
    fs::create_directories(folder / "data/Trash/files");
    writeFile(folder / "data/Trash/files/Song.wav", "older");
    writeFile(folder / "Song.wav", "newer");
    // Used for its fixed clock. Its open() refuses as well, so the move to the trash must succeed
    // without a file opened through these calls.
    RefusingCalls clock;
    NativeFiles::INativeCalls* previous = NativeFiles::replaceNativeCalls(&clock);
    auto path = nativePath(folder / "Song.wav");
    const bool trashed = system.moveToTrash(path.get());
    NativeFiles::replaceNativeCalls(previous);
    EXPECT_TRUE(trashed);
    EXPECT_EQ(readFile(folder / "data/Trash/files/Song 14-5-9.wav"), "newer");
    EXPECT_EQ(readFile(folder / "data/Trash/files/Song.wav"), "older");
    EXPECT_FALSE(fs::exists(folder / "Song.wav"));
    EXPECT_EQ(std::u16string(String(path->getName()).text16()), u"Song.wav")
        << "the caller's path keeps its name";

    writeFile(folder / "Other", "x");
    EXPECT_TRUE(system.moveToTrash(nativePath(folder / "Other").get()));
    EXPECT_TRUE(fs::exists(folder / "data/Trash/files/Other"));
}

TEST_F(NativeFileSystemTest, CopyFileIntoAFolderAndHiddenNames)
{
    writeFile(folder / "a.txt", "content");
    fs::create_directory(folder / "into");
    // The target is not labelled as a folder, yet the copy lands inside it under the source's
    // name, so copyFile() has to look at the disk.
    Ref<FPath> copied(system.copyFile(nativePath(folder / "a.txt").get(), nativePath(folder / "into").get()));
    ASSERT_TRUE(copied);
    EXPECT_EQ(readFile(folder / "into/a.txt"), "content");
    EXPECT_EQ(system.copyFile(nativePath(folder / "into").get(), nativePath(folder / "b").get()), nullptr);
    EXPECT_EQ(system.copyFile(nativePath(folder / "a.txt").get(),
                              nativePath(folder / "nowhere", kPathFolder).get()),
              nullptr);

    writeFile(folder / ".hidden", "x");
    EXPECT_TRUE(system.isHidden(nativePath(folder / ".hidden").get()));
    EXPECT_FALSE(system.isHidden(nativePath(folder / "a.txt").get()));
    EXPECT_TRUE(system.isHidden(nativePath(folder / "missing").get()));
    EXPECT_TRUE(system.isHidden(nullptr));
}

TEST_F(NativeFileSystemTest, LinksAndKinds)
{
    writeFile(folder / "target", "x");
    fs::create_directories(folder / "Tool.bundle/Contents");
    auto link = nativePath(folder / "link");
    EXPECT_TRUE(system.createSymbolicLink(nativePath(folder / "target").get(), link.get()));
    EXPECT_TRUE(system.isSymbolicLink(link.get()));
    std::string text;
    EXPECT_TRUE(system.readSymbolicLink(link.get(), text));
    EXPECT_EQ(text, folder / "target");
    // Replaces the path's own text by the link's target, so the variable link names the target
    // from here on.
    EXPECT_TRUE(system.resolveLink(link.get()));
    EXPECT_EQ(link->nativeText(), folder / "target");

    struct Case
    {
        std::string name;
        bool found;
        uint16 kind;
    };
    fs::create_symlink(folder / "gone", folder / "dangling");
    // The answer tells whether the item exists, and the kind is written into the path. A dangling
    // link is found, because the link itself is there, and gets the link kind; a missing item
    // leaves the kind unknown.
    const Case cases[] = {{"target", true, kPathFile},
                          {"Tool.bundle", true, kPathPackage},
                          {"dangling", true, kPathLink},
                          {"missing", false, FNPath::kUnknownKind}};
    for (const Case& c : cases)
    {
        auto path = nativePath(folder / c.name);
        // Without this the kind given by nativePath() could make the "target" case pass
        // unexamined.
        path->setKind(FNPath::kUnknownKind);
        EXPECT_EQ(system.determineKind(*path), c.found) << c.name;
        EXPECT_EQ(path->getKind(), c.kind) << c.name;
    }
}

TEST_F(NativeFileSystemTest, TheComponentInterface)
{
    for (const FUID& id : {IFileSystem::iid, IFileSystem2::iid, IFileSystem3::iid})
    {
        FUnknown* made = ClassFactory::instance()->createObject(&id);
        EXPECT_EQ(made, static_cast<FUnknown*>(system.asInterface()));
    }
    IFileSystem3* face = system.asInterface();
    writeFile(folder / "f.txt", "abc");
    auto path = nativePath(folder / "f.txt");
    FUnknown* pathObject = path->asInterface();
    bool found = false;
    EXPECT_EQ(face->exists(pathObject, &found), kResultOk);
    EXPECT_TRUE(found);
    // A missing item is kResultFalse with found set to false, which callers can tell from
    // kInvalidArgument, the answer for an object that is not a path.
    EXPECT_EQ(face->exists(nativePath(folder / "none")->asInterface(), &found), kResultFalse);
    EXPECT_FALSE(found);
    Ref<CmString> notAPath(new CmString(u"x"));
    EXPECT_EQ(face->exists(static_cast<IString*>(notAPath.get()), &found), kInvalidArgument);

    IBStream* stream = nullptr;
    ASSERT_EQ(face->openReadStream(pathObject, 0x20 | 0x40, &stream), kResultOk);
    char bytes[3] = {};
    int32 read = 0;
    EXPECT_EQ(stream->read(bytes, 3, &read), kResultOk);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    EXPECT_EQ(face->closeStream(stream), kResultOk);

    Ref<CmTime> time(new CmTime);
    EXPECT_EQ(face->getDate(pathObject, 1, static_cast<ITime*>(time.get())), kResultOk);
    EXPECT_EQ(face->getDate(pathObject, 2, static_cast<ITime*>(time.get())), kInvalidArgument);
    int32 access = -1;
    EXPECT_EQ(face->getAccess(pathObject, &access), kResultOk);
    EXPECT_EQ(access, 0);
    EXPECT_EQ(face->getAccess(nativePath(folder / "none")->asInterface(), &access), kResultFalse);

    // The text is rewritten in its own buffer, which works here because trimming and one-for-one
    // replacement do not lengthen it: " a/b " shrinks to "a_b".
    char16 name[] = u" a/b ";
    EXPECT_EQ(face->makeLegalName(name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"a_b");
    IPath2* made = nullptr;
    EXPECT_EQ(face->createPath(u"file:///tmp/a%20b.txt", &made), kResultOk);
    // getFullText() is given no length, so the buffer must have the full kPathBufferUnits. The
    // URL's scheme is gone and %20 has become a space.
    char16 full[IPath::kPathBufferUnits] = {};
    made->getFullText(full);
    EXPECT_EQ(std::u16string(full), u"/tmp/a b.txt");
    made->release();
}

} // namespace
} // namespace Quelmarsh
