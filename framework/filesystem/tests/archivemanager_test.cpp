/*
 * Checks how the archive manager reads archive URLs, counts registrations, resolves paths to file
 * systems, and lists, closes and reopens archives. The URL tests call static functions and need no
 * manager. The fixture tests register archives in a manager of their own and address them through
 * paths, while the last test goes through the native file system and therefore uses the shared
 * manager instance. Reference counts, unmount counters and open counters show what the manager did
 * behind its return values.
 */
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/archives/ffileiteratorurlwrapper.h"
#include "framework/filesystem/paths/furl.h"
#include "framework/filesystem/tests/archives_testsupport.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/filearchive/ffilearchive.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

// Ref takes over the reference that fromNativePath hands out and adds none, so the path goes with
// the last Ref.
Ref<FNPath> pathOf(const char16* text, uint16 kind = kPathFile)
{
    return Ref<FNPath>(FNPath::fromNativePath(text, kind));
}

std::u16string keyOf(FPath* path)
{
    String key;
    return FArchiveManager::getArchiveKey(path, key) ? unitsOf(key) : u"(none)";
}

std::u16string keyOfText(const char16* text)
{
    String key;
    return FArchiveManager::extractArchiveKey(String(text), key) ? unitsOf(key) : u"(none)";
}

// innerPath returns a counted path or null; the Ref gives that reference back after the text is
// copied.
std::u16string innerOf(FPath* path)
{
    Ref<FPath> inner(FArchiveManager::innerPath(path));
    return inner ? fullUnitsOf(*inner) : u"(none)";
}

TEST(ArchiveUrls, SchemesKeysAndInnerPaths)
{
    struct Case
    {
        const char16* text;
        const char16* scheme;
        const char16* key;
        const char16* inner;
    };
    // For a keyed archive the key is upper-cased and the inner path starts at the '/' after it, or
    // is "/" when nothing follows. A vfs key keeps its case and, when nested, reaches to the last
    // "//"; its inner path is the whole URL. A scheme of 12 units is accepted and one of 13 is
    // not, and a scheme containing '/' is reported but yields no key.
    const Case cases[] = {
        {u"qyxsound://0a1b/Sounds/x.wav", u"qyxsound", u"0A1B", u"/Sounds/x.wav"},
        {u"qyxsound://0A1B", u"qyxsound", u"0A1B", u"/"},
        {u"vexmere://K/", u"vexmere", u"K", u"/"},
        {u"a/b://x", u"a/b", u"(none)", u"(none)"},
        {u"abcdefghijklm://x/y", u"(none)", u"(none)", u"(none)"},
        {u"abcdefghijkl://x/y", u"abcdefghijkl", u"X", u"/y"},
        {u"vfs:///a/b.kvq//c/d", u"vfs", u"/a/b.kvq", u"vfs:///a/b.kvq//c/d"},
        {u"vfs://vfs:///a/o.kvq//i.kvq//f", u"vfs", u"vfs://vfs:///a/o.kvq//i.kvq",
         u"vfs://vfs:///a/o.kvq//i.kvq//f"},
        {u"/Users/a/b.wav", u"(none)", u"(none)", u"(none)"},
    };
    for (const Case& c : cases)
    {
        // The text's length is printed on failure as a hint to the row. It is not unique: two rows
        // have 19 units.
        auto path = pathOf(c.text);
        String scheme;
        EXPECT_EQ(FArchiveManager::getScheme(path.get(), scheme) ? unitsOf(scheme) : u"(none)", c.scheme)
            << std::u16string(c.text).size();
        EXPECT_EQ(keyOf(path.get()), c.key) << std::u16string(c.text).size();
        EXPECT_EQ(innerOf(path.get()), c.inner) << std::u16string(c.text).size();
    }

    // Texts: the vfs rule keeps the case, a key ends at the next '/'.
    EXPECT_EQ(keyOfText(u"vfs:///a/b.kvq"), u"/a/b.kvq");
    EXPECT_EQ(keyOfText(u"vfs://vfs:///a/o.kvq//i.kvq//f"), u"vfs://vfs:///a/o.kvq//i.kvq");
    EXPECT_EQ(keyOfText(u"qyxsound://ab/c"), u"AB");
    EXPECT_EQ(keyOfText(u"qyxsound:///c"), u"") << "an empty key before a '/'";
    EXPECT_EQ(keyOfText(u"qyxsound://"), u"(none)") << "an empty key at the end";
    EXPECT_EQ(keyOfText(u"a/b://x"), u"(none)");

    // A URL object is read as its whole decoded text.
    FUrl url(u"qyxsound://0a1b/Sounds/x%20y.wav");
    EXPECT_EQ(keyOf(&url), u"0A1B");
    EXPECT_EQ(innerOf(&url), u"/Sounds/x y.wav");
}

TEST(ArchiveUrls, RootsPrefixesAndDescending)
{
    String root;
    auto file = pathOf(u"qyxsound://0a1b/Sounds/x.wav");
    // The root is the scheme, the separator and the upper-cased key, without a trailing '/'.
    ASSERT_TRUE(FArchiveManager::archiveRoot(file.get(), root));
    EXPECT_EQ(unitsOf(root), u"qyxsound://0A1B");
    // A file URL has no key before its path, so the root ends right after the separator.
    FUrl fileUrl(u"file:///Users/a.wav");
    ASSERT_TRUE(FArchiveManager::archiveRoot(&fileUrl, root));
    EXPECT_EQ(unitsOf(root), u"file://");
    // The last argument replaces "://" as the separator: in "kvq:/AB/x" the key starts after ":/"
    // and ends at the next '/', which leaves "kvq:/AB".
    ASSERT_TRUE(FArchiveManager::archiveRootOfText(String(u"kvq:/AB/x"), root, String(u":/")));
    EXPECT_EQ(unitsOf(root), u"kvq:/AB");

    // Slashes alone after the key still make a root, any further name does not, and a plain "/" is
    // no archive root.
    for (const auto& [text, isRoot] :
         std::vector<std::pair<const char16*, bool>>{{u"qyxsound://0A1B//", true},
                                                     {u"qyxsound://0a1b", true},
                                                     {u"qyxsound://0A1B/x", false},
                                                     {u"/", false}})
        EXPECT_EQ(FArchiveManager::isArchiveRootText(String(text)), isRoot) << std::u16string(text).size();
    EXPECT_TRUE(FArchiveManager::isArchiveRoot(pathOf(u"qyxsound://0A1B", kPathFolder).get()));

    EXPECT_TRUE(FArchiveManager::isArchiveUrl(u"vexmere://x"));
    EXPECT_FALSE(FArchiveManager::isArchiveUrl(u"Vexmere://x")) << "prefixes keep their case";
    EXPECT_TRUE(FArchiveManager::isArchivePath(file.get()));
    EXPECT_FALSE(FArchiveManager::isArchivePath(pathOf(u"/a/b").get()));

    // Among plain paths "x.AAF" can be descended into and "x.aaf" cannot, while the same
    // lower-case extension inside a vfs archive can. A null path counts as descendable.
    EXPECT_TRUE(FArchiveManager::canDescend(pathOf(u"/a/x.AAF").get())) << "the extension keeps its case";
    EXPECT_FALSE(FArchiveManager::canDescend(pathOf(u"/a/x.aaf").get()));
    EXPECT_FALSE(FArchiveManager::canDescend(pathOf(u"/a/x.mxf").get()));
    EXPECT_TRUE(FArchiveManager::canDescend(pathOf(u"vfs:///a/x.aaf//y.aaf").get()));
    EXPECT_TRUE(FArchiveManager::canDescend(nullptr));

    auto renamed = pathOf(u"qyxsound://0a1b/Sounds/x.wav");
    // The path object itself is changed: only the key is exchanged, and the scheme and the inner
    // part stay as they were.
    ASSERT_TRUE(FArchiveManager::replaceArchiveKey(renamed.get(), String(u"FFEE")));
    EXPECT_EQ(fullUnitsOf(*renamed), u"qyxsound://FFEE/Sounds/x.wav");
}

// Gives each test a fresh manager, so registrations do not leak from one test to the next. The
// archive's Ref is destroyed before the manager's, because members go in reverse order; the
// references held by the entries keep the archive alive until the manager drops them.
class ArchiveManagerTest : public ::testing::Test
{
protected:
    Ref<FArchiveManager> manager{new FArchiveManager};
    Ref<MemoryArchive> archive{new MemoryArchive({{u"/Sounds/a.wav", "aaaa"}, {u"/Sounds/Sub/b.wav", "b"}})};
    const String id{u"0123456789ABCDEF0123456789ABCDEF"};
};

TEST_F(ArchiveManagerTest, RegistrationsCountUsesAndKeysMatchInAnyCase)
{
    // Both spellings lead to one entry: the second registration succeeds and raises the use count
    // to 2 instead of replacing anything.
    EXPECT_TRUE(manager->registerArchive(archive.get(), String(u"qyxsound"),
                                         String(u"0123456789abcdef0123456789abcdef")));
    EXPECT_TRUE(manager->registerArchive(archive.get(), String(u"qyxsound"), id));
    ArchiveEntry* entry = manager->findEntry(String(u"0123456789abcdef0123456789ABCDEF"));
    ASSERT_NE(entry, nullptr) << "the upper-cased form finds it";
    EXPECT_EQ(entry->getUseCount(), 2);
    EXPECT_EQ(unitsOf(entry->getKey()), u"0123456789ABCDEF0123456789ABCDEF");

    // unregisterArchive returns true only when the entry is gone. From two uses, the wrong scheme
    // changes nothing, the next call leaves one use and returns false, and the third takes the
    // last use and returns true.
    EXPECT_FALSE(manager->unregisterArchive(String(u"vexmere"), id, false)) << "the scheme must match";
    EXPECT_FALSE(manager->unregisterArchive(String(u"qyxsound"), id, false)) << "one use less";
    EXPECT_EQ(entry->getUseCount(), 1);
    EXPECT_TRUE(
        manager->unregisterArchive(String(u"qyxsound"), String(u"0123456789abcdef0123456789abcdef"), false));
    EXPECT_FALSE(manager->isRegistered(id));

    // Two uses again, so that the forced call has something to override: it removes the entry
    // without counting down.
    manager->registerArchive(archive.get(), String(u"qyxsound"), id);
    manager->registerArchive(archive.get(), String(u"qyxsound"), id);
    EXPECT_TRUE(manager->unregisterArchive(String(u"qyxsound"), id, true)) << "forced: gone at once";
    EXPECT_FALSE(manager->isRegistered(id));
    EXPECT_FALSE(manager->unregisterArchive(String(u"qyxsound"), String(u"not hex"), true));

    // A null file system, an empty scheme, an empty key and an empty FUID are each refused.
    EXPECT_FALSE(manager->registerArchive(nullptr, String(u"qyxsound"), String(u"K")));
    EXPECT_FALSE(manager->registerArchive(archive.get(), String(u""), String(u"K")));
    EXPECT_FALSE(manager->registerArchive(archive.get(), String(u"qyxsound"), String(u"")));
    EXPECT_FALSE(manager->registerArchiveWithId(archive.get(), String(u"qyxsound"), FUID()));
    // The id becomes a key of 32 hex digits, eight for each of its four numbers, so it can be
    // looked up as text.
    EXPECT_TRUE(manager->registerArchiveWithId(archive.get(), String(u"qyxsound"), FUID(1, 2, 3, 4)));
    EXPECT_TRUE(manager->isRegistered(String(u"00000001000000020000000300000004")));
    // Removal by file system needs no key; the second call finds no entry left and returns false.
    EXPECT_TRUE(manager->unregisterFileSystem(archive.get()));
    EXPECT_FALSE(manager->unregisterFileSystem(archive.get()));
    EXPECT_EQ(archive->getRefCount(), 1) << "every reference the entries took is given back";
}

TEST_F(ArchiveManagerTest, ResolvesToACountedFileSystemAndOpensDeferredArchivesOnFirstUse)
{
    manager->registerArchive(archive.get(), String(u"qyxsound"), String(u"0a1b"));
    auto inside = pathOf(u"qyxsound://0A1B/Sounds/a.wav");
    // resolve adds a reference for its caller, which has to be released even when the caller only
    // compares the pointer.
    FFileSystem* resolved = manager->resolve(inside.get(), false);
    ASSERT_EQ(resolved, archive.get());
    EXPECT_EQ(archive->getRefCount(), 3) << "the test, the entry and the caller";
    resolved->release();
    EXPECT_EQ(manager->resolve(pathOf(u"qyxsound://FFFF/x").get(), true), nullptr);
    EXPECT_EQ(manager->resolve(pathOf(u"/plain/x").get(), true), nullptr);

    int opened = 0;
    // Registers a function in place of an open file system. The counter shows when the manager
    // calls it: not at registration, once for the first two resolves that allow opening, and a
    // second time after the unload.
    manager->registerArchiveOpener(
        [&]() -> FFileSystem*
        {
            ++opened;
            return archive.get();
        },
        String(u"vexmere"), String(u"deferred"));
    auto deferred = pathOf(u"vexmere://DEFERRED/Sounds/a.wav");
    // The second argument decides whether resolve may call the opener; with false an unopened
    // archive looks like an unknown one.
    EXPECT_EQ(manager->resolve(deferred.get(), false), nullptr) << "not opened without asking";
    Ref<FFileSystem> first(manager->resolve(deferred.get(), true));
    Ref<FFileSystem> again(manager->resolve(deferred.get(), true));
    EXPECT_EQ(first.get(), archive.get());
    EXPECT_EQ(opened, 1);
    // Unloading succeeds although first and again still hold references. The entry itself stays
    // registered with a null file system, so a later resolve can call the opener again.
    EXPECT_TRUE(manager->unloadArchive(String(u"DEFERRED")));
    EXPECT_EQ(manager->findEntry(String(u"DEFERRED"))->getFileSystem(), nullptr);
    EXPECT_TRUE(manager->unloadArchive(String(u"DEFERRED"))) << "nothing left to unload";
    Ref<FFileSystem> reopened(manager->resolve(deferred.get(), true));
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(manager->unloadArchive(String(u"0A1B"))) << "no opener to open it again";
    // The key was registered in lower case but is stored upper-cased, and unloadArchive compares
    // it as given, unlike the calls that accept either case.
    EXPECT_FALSE(manager->unloadArchive(String(u"deferred"))) << "the exact key only";
    EXPECT_FALSE(manager->unloadArchive(String(u"missing")));
}

TEST_F(ArchiveManagerTest, ListsArchiveFoldersAsUrlsAndTheRootsOfItsArchives)
{
    manager->registerArchive(archive.get(), String(u"qyxsound"), String(u"0a1b"));
    manager->registerArchive(archive.get(), String(u"vfs"), String(u"/x/y.kvq"));
    Ref<FFileIterator> items(
        manager->createIterator(pathOf(u"qyxsound://0A1B/Sounds", kPathFolder).get(), false));
    ASSERT_NE(items, nullptr);
    // A set makes the comparison independent of the order in which the archive lists its items.
    std::set<std::u16string> found;
    // The items are not released here: they belong to the iterator, so their texts are copied out
    // while it is alive.
    while (FPath* item = items->next())
        found.insert(fullUnitsOf(*item) + (item->isFolder() ? u" (folder)" : u""));
    EXPECT_EQ(found, (std::set<std::u16string>{u"qyxsound://0A1B/Sounds/a.wav",
                                               u"qyxsound://0A1B/Sounds/Sub (folder)"}));
    // The manager returns a wrapper that turns inner paths such as "/Sounds/a.wav" into full URLs;
    // unwrap reaches the archive's own iterator below it.
    EXPECT_NE(FFileIteratorUrlWrapper::unwrap(items.get()), items.get());

    // The root of the archive is listed through the inner path "/", and the first item must not
    // get a doubled '/' after the key.
    Ref<FFileIterator> root(manager->createIterator(pathOf(u"qyxsound://0A1B", kPathFolder).get(), true));
    ASSERT_NE(root, nullptr);
    FPath* top = root->next();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(fullUnitsOf(*top), u"qyxsound://0A1B/Sounds");

    CmLinkedList roots;
    // The list is set to own its elements before listRoots fills it, so the root paths go with the
    // list.
    roots.setOwnership(CmContainer::kOwned);
    manager->listRoots(&roots);
    ASSERT_EQ(roots.getCount(), 1) << "vfs archives are not listed";
    EXPECT_EQ(fullUnitsOf(*static_cast<FPath*>(roots.at(0))), u"qyxsound://0A1B");
    // The key is found in lower case, but the path returned is a folder carrying the stored
    // upper-case key.
    Ref<FNPath> rootPath(manager->findArchivePath(String(u"0a1b")));
    ASSERT_NE(rootPath, nullptr);
    EXPECT_TRUE(rootPath->isFolder());
    EXPECT_EQ(fullUnitsOf(*rootPath), u"qyxsound://0A1B");
    EXPECT_EQ(manager->findArchivePath(String(u"none")), nullptr);

    EXPECT_TRUE(manager->isRegisteredText(String(u"qyxsound://0a1b/x")));
    // The text has an empty key before its '/', and no archive can be registered under an empty
    // key.
    EXPECT_FALSE(manager->isRegisteredText(String(u"qyxsound:///x")));
    EXPECT_TRUE(manager->isRegisteredUrl(pathOf(u"qyxsound://0a1b/x").get()));
}

// An archive file lists its items relative to its root, without the leading '/'.
class RelativeListingArchive : public MemoryArchive
{
public:
    using MemoryArchive::MemoryArchive;
    // Ignores the requested folder and always lists the same item, whose path lacks the '/' that
    // MemoryArchive's items start with. The ListIterator takes over the new path.
    FFileIterator* createIterator(FPath* folder, bool, bool) override
    {
        return new ListIterator(folder, {new FPath(u"Sounds/a.wav", kPathFile)});
    }
};

TEST_F(ArchiveManagerTest, ItemsListedRelativeToTheArchiveRootGetOneSeparator)
{
    Ref<MemoryArchive> relative(new RelativeListingArchive({{u"/Sounds/a.wav", "a"}}));
    manager->registerArchive(relative.get(), String(u"qyxsound"), String(u"0a1b"));
    Ref<FFileIterator> items(
        manager->createIterator(pathOf(u"qyxsound://0A1B/Sounds", kPathFolder).get(), false));
    ASSERT_NE(items, nullptr);
    FPath* item = items->next();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(fullUnitsOf(*item), u"qyxsound://0A1B/Sounds/a.wav");
}

TEST_F(ArchiveManagerTest, ClosesOnlyRemovableArchivesThatNobodyUses)
{
    Ref<MemoryArchive> busy(new MemoryArchive({}));
    Ref<MemoryArchive> shared(new MemoryArchive({}));
    Ref<MemoryArchive> idle(new MemoryArchive({}));
    // Derives from FFileSystem directly and not from FRemovableFileSystem, so closeRemovable has
    // to pass it over.
    struct PlainFileSystem : FFileSystem
    {
    };
    Ref<FFileSystem> plain(new PlainFileSystem);
    manager->registerArchive(busy.get(), String(u"vfs"), String(u"/busy.kvq"));
    manager->registerArchive(shared.get(), String(u"vfs"), String(u"/shared.kvq"));
    // The second registration raises the use count to 2, which alone keeps this archive from being
    // closed.
    manager->registerArchive(shared.get(), String(u"vfs"), String(u"/shared.kvq"));
    manager->registerArchive(idle.get(), String(u"vfs"), String(u"/idle.kvq"));
    manager->registerArchive(plain.get(), String(u"qyxsound"), String(u"PLAIN"));
    // openStreamCount returns a reference to the counter, so an open stream can be imitated
    // without opening one.
    busy->openStreamCount() = 1;

    manager->closeRemovable();
    EXPECT_TRUE(manager->isRegistered(String(u"/busy.kvq")));
    EXPECT_TRUE(manager->isRegistered(String(u"/shared.kvq")));
    EXPECT_TRUE(manager->isRegistered(String(u"PLAIN"))) << "not a removable file system";
    EXPECT_FALSE(manager->isRegistered(String(u"/idle.kvq")));
    // Closing unmounts the archive once and also drops the entry's reference, leaving only the
    // test's own.
    EXPECT_EQ(idle->unmounts, 1);
    EXPECT_EQ(idle->getRefCount(), 1);
    EXPECT_EQ(busy->unmounts + shared->unmounts, 0);

    // With the stream gone and a single use left, nothing holds the archive any more and the next
    // call closes it.
    busy->openStreamCount() = 0;
    manager->closeRemovable();
    EXPECT_FALSE(manager->isRegistered(String(u"/busy.kvq")));
    EXPECT_EQ(busy->unmounts, 1);
}

// An archive file that counts how often it is opened and closed.
class CountingArchiveFile : public FFileArchive
{
public:
    using FFileArchive::FFileArchive;
    // Counts the call before the base class runs, so failed attempts count too.
    bool open() override
    {
        ++opens;
        return FFileArchive::open();
    }
    bool close() override
    {
        ++closes;
        return FFileArchive::close();
    }
    int opens = 0;
    int closes = 0;
};

TEST_F(ArchiveManagerTest, ReopensOnlyArchiveFilesThatAreOpen)
{
    // FFileArchive works on a file on disk, hence the temporary folder; its content is never read
    // as an archive's file list here.
    TemporaryFolder folder;
    writeFile(folder / "Lib.kvq", "bytes");
    Ref<CountingArchiveFile> file(new CountingArchiveFile(nativePath(folder / "Lib.kvq").get()));
    manager->registerArchive(file.get(), String(u"kvq"), String(u"LIB"));
    manager->registerArchive(archive.get(), String(u"qyxsound"), String(u"MEMORY"));

    // The lower-case key does find the entry. False comes from the file being closed, and neither
    // counter may move.
    EXPECT_FALSE(manager->reopenArchive(String(u"lib"))) << "not open: left alone";
    EXPECT_EQ(file->opens + file->closes, 0);
    // Opened directly, which makes opens 1. Reopening then closes once and opens once more, giving
    // closes 1 and opens 2.
    ASSERT_TRUE(file->open());
    EXPECT_TRUE(manager->reopenArchive(String(u"lib")));
    EXPECT_EQ(file->closes, 1);
    EXPECT_EQ(file->opens, 2);
    EXPECT_TRUE(file->isOpen());
    // The entry exists, but a MemoryArchive is no FFileArchive and cannot be reopened.
    EXPECT_FALSE(manager->reopenArchive(String(u"MEMORY"))) << "no archive file";
    EXPECT_FALSE(manager->reopenArchive(String(u"NONE")));
    // The manager's entry keeps the object alive after this function's folder is destroyed, so the
    // file is closed here while the folder still exists.
    file->close();
}

TEST_F(ArchiveManagerTest, ThreadsRegisterResolveAndCloseAtOnce)
{
    // Registered twice on purpose: with a single use, the first closeRemovable of any thread would
    // close this archive, as nobody holds a stream on it.
    manager->registerArchive(archive.get(), String(u"qyxsound"), String(u"SHARED"));
    manager->registerArchive(archive.get(), String(u"qyxsound"), String(u"SHARED"));
    auto shared = pathOf(u"qyxsound://SHARED/Sounds/a.wav");
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop changes it. The rest is captured by
    // reference, which holds because the threads are joined before those locals end.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                Ref<MemoryArchive> own(new MemoryArchive({}));
                const String key(std::to_string(t).c_str());
                for (int round = 0; round < kRounds; ++round)
                {
                    // Between this line and the last one of the round, closeRemovable of any
                    // thread may already have removed the entry, since it has one use and no open
                    // stream. The results are therefore not checked inside the threads.
                    manager->registerArchive(own.get(), String(u"vfs"), key);
                    if (FFileSystem* system = manager->resolve(shared.get(), true)) system->release();
                    manager->closeRemovable();
                    manager->unregisterFileSystem(own.get());
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(manager->findEntry(String(u"SHARED"))->getUseCount(), 2) << "used twice: never closed";
    // Each thread's last step removes its own archive if no other thread closed it first, so none
    // of the keys 0 to 3 may remain.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_FALSE(manager->isRegistered(String(std::to_string(t).c_str())));
}

TEST(NativeFileSystemArchives, PathsInsideArchivesGoToTheArchive)
{
    Ref<MemoryArchive> archive(new MemoryArchive({{u"/Sounds/a.wav", "abc"}}));
    // The native file system looks in this shared instance, so a manager made by the test would
    // not be seen. The instance outlives the test, which is why the archive is unregistered at the
    // end.
    FArchiveManager* manager = FArchiveManager::instance();
    ASSERT_TRUE(manager->registerArchive(archive.get(), String(u"qyxsound"), String(u"feed")));
    FNFileSystem& native = nativeFileSystem();
    auto file = pathOf(u"qyxsound://FEED/Sounds/a.wav");
    auto folder = pathOf(u"qyxsound://FEED/Sounds", kPathFolder);
    auto missing = pathOf(u"qyxsound://FEED/Sounds/b.wav");

    EXPECT_TRUE(native.exists(file.get()));
    EXPECT_FALSE(native.exists(folder.get())) << "a folder kind is no file";
    EXPECT_TRUE(native.folderExists(folder.get()));
    EXPECT_FALSE(native.exists(missing.get()));
    EXPECT_EQ(native.getSize(file.get()), 3);
    EXPECT_FALSE(native.isWritable(file.get()));
    EXPECT_TRUE(native.isAbsolutePath(file.get()));
    // The same 64 is passed to collectVolumes below, which then lists the archive's root.
    EXPECT_EQ(native.getVolumeKind(file.get()), 64);
    EXPECT_TRUE(native.isRootText(u"qyxsound://FEED/"));
    EXPECT_FALSE(native.isRootText(u"qyxsound://FEED/x"));

    EXPECT_EQ(native.openReadStream(file.get(), 0x20), nullptr) << "no descriptors inside archives";
    FStream* stream = native.openReadStream(file.get(), 0);
    ASSERT_NE(stream, nullptr);
    char bytes[3] = {};
    EXPECT_EQ(stream->readRaw(bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    // The stream goes back through the file system that opened it and is not released by the test.
    native.closeStream(stream);

    Ref<FFileIterator> items(native.createIterator(folder.get(), false, false));
    ASSERT_NE(items, nullptr);
    FPath* item = items->next();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(fullUnitsOf(*item), u"qyxsound://FEED/Sounds/a.wav");

    CmLinkedList roots;
    roots.setOwnership(CmContainer::kOwned);
    native.collectVolumes(&roots, 64);
    // The shared instance may hold other archives, so the list is searched for this root and not
    // compared as a whole.
    bool listed = false;
    for (const CmLinkedList::Node* node = roots.getHead(); node; node = node->next)
        listed = listed || fullUnitsOf(*static_cast<FPath*>(node->element)) == u"qyxsound://FEED";
    EXPECT_TRUE(listed);
    String name;
    EXPECT_TRUE(native.getVolumeName(file.get(), name));
    EXPECT_EQ(unitsOf(name), u"qyxsound://FEED");
    // Starts at 1 so that the 0 read afterwards proves the call wrote it. The second result is not
    // wanted and may be null.
    uint64 free = 1;
    EXPECT_TRUE(native.getVolumeSpace(file.get(), &free, nullptr));
    EXPECT_EQ(free, 0u);

    EXPECT_TRUE(manager->unregisterFileSystem(archive.get()));
    // The same path object no longer leads anywhere once the entry is gone: the archive is looked
    // up at each call.
    EXPECT_FALSE(native.exists(file.get()));
}

} // namespace
} // namespace Quelmarsh
