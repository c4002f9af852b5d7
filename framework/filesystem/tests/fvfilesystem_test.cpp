/*
 * Exercises FVFileSystem, which shows a native folder or an archive file as a tree of virtual
 * paths starting at "/". The FolderRoot tests mount a temporary Lib folder and follow paths in
 * both directions, then list, read and change files through it, with and without the read-only
 * switch. The other tests are about how a root file finds its target: the handler registered for
 * its file type opens it, and without a target the system is invalid and its operations fail.
 * Handlers must therefore be registered before a system is constructed on such a file.
 */
#include "base/onetimeprocedure.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/filesystem/virtual/fvfileiterator.h"
#include "framework/filesystem/virtual/fvfilesystem.h"
#include "framework/streams/fstream.h"
#include "framework/streams/resources/fresourcearchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

// The kind is part of the path, so callers that mean a folder have to pass kPathFolder; the text
// alone does not say it.
Ref<FPath> virtualPath(const char16* text, uint16 kind = kPathFile)
{
    return Ref<FPath>(new FPath(text, kind));
}

// A stream that cannot be opened gives "(none)", which keeps a failure apart from an empty file,
// whose content is "".
std::string readAll(FFileSystem& system, FPath* path)
{
    FStream* stream = system.openReadStream(path, 5);
    if (!stream) return "(none)";
    std::string content;
    char block[64];
    // Reads blocks until a call returns 0 or a negative value. A short block is no end mark, and
    // just the n bytes received are appended.
    for (int64 n; (n = stream->readRaw(block, sizeof(block))) > 0;)
        content.append(block, size_t(n));
    system.closeStream(stream);
    return content;
}

// <tmp>/Lib with Sounds/x.wav inside, and a file beside Lib that no virtual path may reach.
class FolderRoot : public ::testing::Test
{
protected:
    // Two files named x lie inside and beside Lib with different contents, so a test can tell
    // which one was reached. The lengths matter as well: "wave" and "inside" add up to the 10
    // bytes that the listing test expects.
    void SetUp() override
    {
        std::filesystem::create_directories(folder / "Lib/Sounds");
        writeFile(folder / "Lib/Sounds/x.wav", "wave");
        writeFile(folder / "x", "outside");
        writeFile(folder / "Lib/x", "inside");
    }

    // The local reference to the root path ends with this function, while the system goes on being
    // used.
    Ref<FVFileSystem> open(bool readOnly)
    {
        auto root = nativePath(folder / "Lib", kPathFolder);
        return Ref<FVFileSystem>(new FVFileSystem(root.get(), readOnly));
    }

    TemporaryFolder folder;
};

TEST_F(FolderRoot, VirtualPathsMapIntoTheFolderAndBack)
{
    auto system = open(true);
    ASSERT_TRUE(system->isValid());

    auto file = virtualPath(u"/Sounds/x.wav");
    // toTargetPath and toVirtualPath hand a new reference to the caller, so the results are kept
    // in a Ref. Going in puts the Lib folder before the virtual path; coming back takes it off and
    // leaves the leading slash.
    Ref<FPath> target(system->toTargetPath(file.get()));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->toUtf8String(), folder / "Lib/Sounds/x.wav");
    Ref<FPath> back(system->toVirtualPath(target.get()));
    EXPECT_EQ(back->toUtf8String(), "/Sounds/x.wav");

    auto root = virtualPath(u"/", kPathFolder);
    Ref<FPath> rootTarget(system->toTargetPath(root.get()));
    EXPECT_EQ(rootTarget->toUtf8String(), folder / "Lib");

    auto sounds = virtualPath(u"/Sounds", kPathFolder);
    Ref<FPath> folderTarget(system->toTargetPath(sounds.get()));
    EXPECT_TRUE(folderTarget->isFolder());

    // A file path must reach the native file system as something it can open.
    EXPECT_EQ(readAll(*system, file.get()), "wave");
    EXPECT_EQ(system->getSize(file.get()), 4);
}

TEST_F(FolderRoot, ListsAFolderAsVirtualPaths)
{
    auto system = open(true);
    auto root = virtualPath(u"/", kPathFolder);
    Ref<FFileIterator> iterator(system->createIterator(root.get(), false, false));
    ASSERT_TRUE(iterator);
    // A directory has no fixed order, so the items are collected in a set. The loop does not
    // release them, and it copies the text before asking for the next one.
    std::set<std::string> items;
    while (FPath* item = iterator->next())
        items.insert(item->toUtf8String() + (item->isFolder() ? " (folder)" : ""));
    EXPECT_EQ(items, (std::set<std::string>{"/Sounds (folder)", "/x"}));

    int64 bytes = 0;
    // The recursive count covers Sounds, Sounds/x.wav and x, which makes three items, and the two
    // files have 4 + 6 = 10 bytes.
    EXPECT_EQ(system->countItems(root.get(), true, true, &bytes), 3);
    EXPECT_EQ(bytes, 10);

    auto missing = virtualPath(u"/Nothing", kPathFolder);
    // A missing folder gives no iterator at all, so callers have to check for null before the
    // first next().
    EXPECT_EQ(system->createIterator(missing.get(), false, false), nullptr);
}

TEST_F(FolderRoot, StepNamesThatWouldLeaveTheFolderAreRefused)
{
    // Opened as writable, so that a refused removal below is due to the path and not to the
    // read-only switch.
    auto system = open(false);
    // A step name is refused, not resolved. "/Sounds/../x" would end at the existing "/x" inside
    // Lib and is turned down all the same.
    for (const char16* text : {u"/../x", u"/a/../../x", u"/Sounds/../x", u"/./x", u"/.."})
    {
        auto path = virtualPath(text);
        SCOPED_TRACE(path->toUtf8String());
        EXPECT_EQ(system->toTargetPath(path.get()), nullptr);
        EXPECT_FALSE(system->exists(path.get()));
        EXPECT_EQ(system->openReadStream(path.get(), 5), nullptr);
        EXPECT_FALSE(system->removeFile(path.get()));
    }
    // Both files must still have their contents after the attempts to remove them.
    EXPECT_EQ(readFile(folder / "x"), "outside");
    EXPECT_EQ(readFile(folder / "Lib/x"), "inside");
}

TEST_F(FolderRoot, ReadOnlyRefusesChangesButForwardsCopy)
{
    auto system = open(true);
    auto newFolder = virtualPath(u"/New", kPathFolder);
    auto file = virtualPath(u"/x");
    auto copyTarget = virtualPath(u"/Sounds/y");
    auto renamed = virtualPath(u"/z");

    EXPECT_FALSE(system->createFolder(newFolder.get()));
    EXPECT_EQ(system->openWriteStream(file.get(), 2), nullptr);
    EXPECT_FALSE(system->removeFile(file.get()));
    EXPECT_FALSE(system->rename(file.get(), u"z"));
    EXPECT_FALSE(system->move(file.get(), renamed.get(), false));
    EXPECT_FALSE(system->removeFolder(virtualPath(u"/Sounds", kPathFolder).get(), true));
    // Answering false is not enough; the disk is checked too, to show that nothing changed before
    // the refusal.
    EXPECT_FALSE(std::filesystem::exists(folder / "Lib/New"));
    EXPECT_EQ(readFile(folder / "Lib/x"), "inside");
    EXPECT_TRUE(std::filesystem::exists(folder / "Lib/Sounds/x.wav"));

    // The switch does not stop copy, even though the target lies in the same system. On success it
    // returns the target path that was passed in, not a new object.
    EXPECT_EQ(system->copy(file.get(), copyTarget.get(), nullptr, 0), copyTarget.get());
    EXPECT_EQ(readFile(folder / "Lib/Sounds/y"), "inside");

    system->setWritable(true);
    EXPECT_TRUE(system->createFolder(newFolder.get()));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Lib/New"));
}

TEST_F(FolderRoot, WritesLandBelowTheFolder)
{
    auto system = open(false);
    // The folder Made does not exist yet; opening the file for writing creates it.
    auto file = virtualPath(u"/Made/new.txt");
    FStream* stream = system->openWriteStream(file.get(), 2);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->writeRaw("fresh", 5), 5);
    // The stream is closed before the file is read back, since bytes may still be buffered until
    // then.
    EXPECT_TRUE(system->closeStream(stream));
    EXPECT_EQ(readFile(folder / "Lib/Made/new.txt"), "fresh");

    // rename takes a bare name, so the file stays in its folder and just its last part changes.
    EXPECT_TRUE(system->rename(file.get(), u"renamed.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Lib/Made/renamed.txt"));
    EXPECT_TRUE(system->removeFile(virtualPath(u"/Made/renamed.txt").get()));
    EXPECT_FALSE(std::filesystem::exists(folder / "Lib/Made/renamed.txt"));
}

TEST(VirtualFileSystem, WithoutTargetEveryOperationFails)
{
    TemporaryFolder folder;
    writeFile(folder / "a.nohandlertype", "x");
    auto archive = nativePath(folder / "a.nohandlertype");
    Ref<FPath> plain(new FPath(u"/tmp", kPathFolder));

    // Two roots without a target: a native file whose type has no handler, and a folder given as a
    // plain FPath instead of a native path.
    for (FPath* root : {static_cast<FPath*>(archive.get()), plain.get()})
    {
        Ref<FVFileSystem> system(new FVFileSystem(root, false));
        EXPECT_FALSE(system->isValid());
        auto path = virtualPath(u"/a");
        EXPECT_FALSE(system->exists(path.get()));
        EXPECT_EQ(system->openReadStream(path.get(), 5), nullptr);
        EXPECT_FALSE(system->createFolder(path.get()));
        EXPECT_EQ(system->createIterator(path.get(), false, false), nullptr);
        // The text is filled beforehand to show that a failing getVolumeName clears it instead of
        // leaving the old value.
        String name(u"was here");
        EXPECT_FALSE(system->getVolumeName(path.get(), name));
        EXPECT_TRUE(name.isEmpty());
    }
}

// A file system that tells which factory made it.
class MarkedFileSystem : public FFileSystem
{
public:
    explicit MarkedFileSystem(int32 mark) : mark(mark) {}
    MarkedFileSystem* clone() const override { return nullptr; }
    bool exists(FPath*) override { return true; }
    // Answers the mark as the size, so a test can ask through the virtual file system which
    // factory was used.
    int64 getSize(FPath*) override { return mark; }

    int32 mark;
};

// The types are registered by address, so they are kept at file scope and outlive the tests that
// register them.
FFileType markedType(u"Marked Archive", 0, u"mrkd", u"mrkd");
FFileType failingType(u"Failing Archive", 0, u"fail", u"fail");

TEST(VirtualFileSystem, TheFirstHandlerForATypeOpensTheArchive)
{
    // Two factories are registered for one type. The size of 1 read below shows that the first one
    // made the file system.
    FVFileSystem::registerHandler(&markedType,
                                  [](FPath*) -> FFileSystem* { return new MarkedFileSystem(1); });
    FVFileSystem::registerHandler(&markedType,
                                  [](FPath*) -> FFileSystem* { return new MarkedFileSystem(2); });
    // The first factory fails and the second would succeed, which shows that a failure does not
    // pass the file on to the next handler.
    FVFileSystem::registerHandler(&failingType, [](FPath*) -> FFileSystem* { return nullptr; });
    FVFileSystem::registerHandler(&failingType,
                                  [](FPath*) -> FFileSystem* { return new MarkedFileSystem(3); });

    TemporaryFolder folder;
    // The extension is in capitals while the type was declared as "mrkd", so the type is matched
    // without regard to case.
    auto archive = nativePath(folder / "sounds.MRKD");
    Ref<FVFileSystem> system(new FVFileSystem(archive.get(), true));
    ASSERT_TRUE(system->isValid());
    // Archive file systems take the virtual paths unchanged.
    auto inner = virtualPath(u"/a/../b");
    // A folder root refuses this path because of its ".." step. An archive gets it as it stands
    // and has to interpret it itself.
    Ref<FPath> target(system->toTargetPath(inner.get()));
    EXPECT_EQ(target->toUtf8String(), "/a/../b");
    EXPECT_EQ(system->getSize(inner.get()), 1);

    // Only the first handler is asked, also when it fails.
    auto failing = nativePath(folder / "x.fail");
    EXPECT_FALSE(Ref<FVFileSystem>(new FVFileSystem(failing.get(), true))->isValid());
}

TEST(VirtualFileSystem, AResourceFileOpensAsAFolder)
{
    // The archive's start-up procedure registers its file type and handler.
    ASSERT_TRUE(OneTimeProcedure::runInit(0));
    TemporaryFolder folder;
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.path);
    std::filesystem::create_directories(folder / "src/Drums");
    writeFile(folder / "src/Drums/kick.wav", "boom");
    auto source = nativePath(folder / "src", kPathFolder);
    auto file = nativePath(folder / "pack.kvq");
    // The archive object is a temporary and is released at the end of this statement, before the
    // finished file is opened again for reading.
    Ref<FResourceArchive>(new FResourceArchive(file.get()))->buildFromFolder(source.get(), 1, nullptr);

    Ref<FVFileSystem> system(new FVFileSystem(file.get(), true));
    ASSERT_TRUE(system->isValid());
    EXPECT_EQ(readAll(*system, virtualPath(u"/Drums/kick.wav").get()), "boom");
    Ref<FFileIterator> items(system->createIterator(virtualPath(u"/Drums", kPathFolder).get(), false, false));
    ASSERT_TRUE(items);
    FPath* item = items->next();
    ASSERT_NE(item, nullptr);
    // The clone has its own life, so the path can be used for reading whatever the iterator does
    // with its item.
    Ref<FPath> listed(item->clone());
    EXPECT_EQ(Ref<FPath>(new FPath(PathUnits::of(listed->getName())))->toUtf8String(), "kick.wav");
    EXPECT_EQ(readAll(*system, listed.get()), "boom");
    EXPECT_EQ(items->next(), nullptr);
}

} // namespace
} // namespace Quelmarsh
