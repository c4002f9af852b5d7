/*
 * Exercises an archive that presents packed entries as a tree of nodes, from lookup and reading to
 * removal, cached writes, extraction and copying. A test builds an archive from a list of entries
 * and asks for nodes or streams by paths inside it; reading goes through windows limited to one
 * entry. Writing leaves the packed bytes alone and goes to cache files, which later reads of the
 * same path then use. Tests that look at the cache or at files on disk create a CacheWorld before
 * their archives, so it is destroyed after them.
 */
#include "framework/streams/filearchive/ffilearchive.h"

#include "framework/streams/fconsole.h"
#include "framework/streams/filearchive/ffilearchivesubstream.h"
#include "framework/streams/tests/filearchivetestsupport.h"
#include "framework/streams/xml/fstreamproxy.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

// Readme and README differ in case alone, to show which one a lookup prefers. The folders a and
// a/c exist just through the paths of their files, while "e/" is an empty folder of its own.
const std::vector<ArchiveEntry> kEntries = {
    {u"a/b", "content"},   {u"a/c/d", "deep"}, {u"Readme", "first"},
    {u"README", "second"}, {u"e/", ""},        {u"top", "top bytes"},
};

Ref<FPath> insidePath(const char16* text, uint16 kind = kPathFile)
{
    return Ref<FPath>(new FPath(text, kind));
}

int modeOf(const std::string& path)
{
    struct stat status = {};
    // lstat describes a link itself and not its target. The -1 for a missing file cannot equal a
    // real mode.
    return ::lstat(path.c_str(), &status) == 0 ? int(status.st_mode & 0777) : -1;
}

TEST(FFileArchiveNode, HashesUtf16NamesAndRefusesNamesThatCouldLeaveTheTree)
{
    EXPECT_EQ(FFileArchiveNode::hashName(u"a"), 0x089BE207B544F1E4ull);
    EXPECT_EQ(FFileArchiveNode::hashName(u""), 0xcbf29ce484222325ull);
    // These two characters hold the same bytes in opposite order, so the hash has to tell byte
    // positions apart.
    EXPECT_NE(FFileArchiveNode::hashName(u"\u0100"), FFileArchiveNode::hashName(u"\u0001"));

    // The length is passed explicitly below, since a terminated string would end at the "a" and be
    // acceptable.
    const char16 withNul[] = {u'a', 0, u'b'};
    for (const String& bad : {String(u""), String(u"."), String(u".."), String(u"a/b"), String(u"a\\b"),
                              String(withNul, 3, false)})
        EXPECT_FALSE(FFileArchiveNode::isAcceptableName(bad)) << textOf(bad);
    // Dots are refused when the whole name is "." or "..", not when they are part of a longer
    // name.
    for (const String& good : {String(u"a"), String(u"..."), String(u".hidden"), String(u"a..b")})
        EXPECT_TRUE(FFileArchiveNode::isAcceptableName(good)) << textOf(good);
}

TEST(FFileArchive, FindsNodesExactlyThenWithoutCaseThenTrimmed)
{
    auto archive = owned(new MemoryArchive(kEntries));
    struct Case
    {
        const char16* path;
        const char* found; // the stored name, or null
    } const cases[] = {{u"a/b", "b"},     {u"a/B", "b"},         {u"A/b ", "b"},       {u"/a//b", "b"},
                       {u"a/b /", "b"},   {u"README", "second"}, {u"readme", "first"}, {u"Readme", "first"},
                       {u"a/x", nullptr}, {u"a/b/c", nullptr},   {u" a /c/d", "d"}};
    // Empty parts are skipped, as in "/a//b", and so is a part of blanks, as in "a/b /". "README"
    // matches exactly, but "readme" fits two entries without case and gets the one stored first.
    // "a/b/c" finds nothing because b is a file.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(textOf(String(c.path)));
        MemoryNode* node = archive->node(c.path);
        if (!c.found)
        {
            EXPECT_EQ(node, nullptr);
            continue;
        }
        ASSERT_NE(node, nullptr);
        // Readme and README hold "first" and "second"; the other names are their own.
        const std::string name = textOf(node->name());
        EXPECT_TRUE(name == c.found || (name == "Readme" && std::string(c.found) == "first") ||
                    (name == "README" && std::string(c.found) == "second"));
    }
    // A path without parts means the root, whether it is given as a file or as a folder.
    EXPECT_EQ(archive->findNode(insidePath(u"").get()), archive->getRoot());
    EXPECT_EQ(archive->findNode(insidePath(u"/", kPathFolder).get()), archive->getRoot());
}

TEST(FFileArchive, ReadsEntriesThroughWindowsAndListsFolders)
{
    auto archive = owned(new MemoryArchive(kEntries));
    ASSERT_TRUE(archive->open());
    for (const auto& [path, bytes] :
         {std::pair{u"a/b", "content"}, {u"a/c/d", "deep"}, {u"top", "top bytes"}})
    {
        Ref<FStream> stream(archive->openReadStream(insidePath(path).get(), FFileArchive::kReadMode));
        ASSERT_TRUE(stream);
        EXPECT_EQ(readAll(stream.get()), bytes);
        // The size is that of the entry and not of the whole archive stream behind the window.
        EXPECT_EQ(archive->getStreamSize(stream.get()), int64(std::string(bytes).size()));
        EXPECT_EQ(archive->getSize(insidePath(path).get()), int64(std::string(bytes).size()));
    }
    // A folder has no bytes to read, so it gives null just like an unknown path.
    EXPECT_EQ(archive->openReadStream(insidePath(u"a", kPathFolder).get(), FFileArchive::kReadMode), nullptr);
    EXPECT_EQ(archive->openReadStream(insidePath(u"a/zz").get(), FFileArchive::kReadMode), nullptr);

    Ref<FFileIterator> listing(archive->createIterator(insidePath(u"a", kPathFolder).get(), false, false));
    ASSERT_TRUE(listing);
    std::vector<std::string> items;
    while (FPath* item = listing->next())
    {
        String text;
        item->getText(text);
        // The added slash tells folders from files in the comparison.
        items.push_back(textOf(text) + (item->isFolder() ? "/" : ""));
    }
    // The listing stays on one level: d, inside a/c, is missing.
    EXPECT_EQ(items, (std::vector<std::string>{"a/b", "a/c/"}));
    EXPECT_EQ(archive->createIterator(insidePath(u"top").get(), false, false), nullptr);
    // The eight items are a, a/b, a/c, a/c/d, Readme, README, e and top; the root is not counted.
    EXPECT_EQ(archive->countItems(insidePath(u"", kPathFolder).get(), true, true, nullptr), 8);
}

TEST(FFileArchive, RemovedEntriesAreMissingButTheirBytesStay)
{
    auto archive = owned(new MemoryArchive(kEntries));
    ASSERT_TRUE(archive->open());
    auto path = insidePath(u"a/b");
    EXPECT_TRUE(archive->removeFile(path.get()));
    EXPECT_FALSE(archive->exists(path.get()));
    EXPECT_EQ(archive->openReadStream(path.get(), FFileArchive::kReadMode), nullptr);
    // A removed entry keeps its node but is treated as missing: its size is 0, and opening or
    // renaming it fails.
    EXPECT_EQ(archive->getSize(path.get()), 0);
    EXPECT_FALSE(archive->rename(path.get(), u"z"));
    EXPECT_FALSE(archive->removeFile(insidePath(u"nothing").get()));

    auto* memory = static_cast<FMemoryStream*>(archive->getStream());
    // a/b is the first entry, so its seven bytes stand at the start of the archive stream.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory->getData()), 7), "content");

    // The listing still shows it; the folder of a removed entry lists no more.
    Ref<FFileIterator> listing(archive->createIterator(insidePath(u"a", kPathFolder).get(), false, false));
    ASSERT_TRUE(listing);
    EXPECT_NE(listing->next(), nullptr);
    EXPECT_TRUE(archive->removeFile(insidePath(u"a", kPathFolder).get()));
    EXPECT_EQ(archive->createIterator(insidePath(u"a", kPathFolder).get(), false, false), nullptr);
}

TEST(FFileArchive, WritingGoesToPrivateCacheFilesThatLaterReadsSee)
{
    CacheWorld world;
    auto archive = owned(new MemoryArchive(kEntries));
    ASSERT_TRUE(archive->open());
    auto path = insidePath(u"a/b");

    // Opening for writing copies the entry into the cache first.
    Ref<FStream> changing(archive->openReadStream(path.get(), FFileArchive::kWriteBit));
    ASSERT_TRUE(changing);
    // The cache repeats the entry's path below its own folder.
    const std::string cacheFile = world.cacheRoot() + "/~Cache/a/b";
    EXPECT_EQ(readFile(cacheFile), "content");
    // Cache files can be read and written by their owner alone, and the folders are closed to
    // others in the same way.
    EXPECT_EQ(modeOf(cacheFile), 0600);
    EXPECT_EQ(modeOf(world.base()), 0700);
    changing->seek(0, IBStream::kSeekSet);
    // Seven bytes replace the seven of "content", so nothing of the old text is left at the end.
    changing->writeRaw("CHANGED", 7);
    // Passing on the result of release() hands the reference to closeStream, so the Ref does not
    // drop it a second time.
    archive->closeStream(changing.release());

    Ref<FStream> reread(archive->openReadStream(path.get(), FFileArchive::kReadMode));
    EXPECT_EQ(readAll(reread.get()), "CHANGED");
    EXPECT_TRUE(archive->getRoot()->getChildren().getCount() > 0);

    // A new entry lives only in the cache; renaming keeps its content.
    Ref<FStream> created(archive->openWriteStream(insidePath(u"new/file").get(), 2));
    // The folder "new" is not among the entries; opening the stream creates it along with the
    // file.
    ASSERT_TRUE(created);
    created->writeRaw("fresh", 5);
    archive->closeStream(created.release());
    EXPECT_EQ(modeOf(world.cacheRoot() + "/~Cache/new"), 0700);
    EXPECT_TRUE(archive->exists(insidePath(u"NEW/FILE").get()));
    EXPECT_EQ(archive->getSize(insidePath(u"new/file").get()), 5);
    EXPECT_TRUE(archive->rename(insidePath(u"new/file").get(), u"renamed"));
    // rename changes the last part of the path, so new/file becomes new/renamed and stays in its
    // folder.
    Ref<FStream> renamed(archive->openReadStream(insidePath(u"new/renamed").get(), FFileArchive::kReadMode));
    EXPECT_EQ(readAll(renamed.get()), "fresh");

    // Removing a cached entry removes its cache file.
    EXPECT_TRUE(archive->removeFile(path.get()));
    EXPECT_FALSE(std::filesystem::exists(cacheFile));
}

TEST(FFileArchive, CachePathsJoinWithOneSlashAndStayWithinTheirLimit)
{
    CacheWorld world;
    auto archive = owned(new MemoryArchive(kEntries));
    ASSERT_TRUE(archive->open());
    Ref<FNPath> joined(archive->cachePath(insidePath(u"//a//b").get(), nullptr));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->nativeText(), world.cacheRoot() + "/~Cache/a/b");

    const std::string folderText = archive->getCacheFolder()->nativeText();
    // One character is set aside for the slash between folder and entry. With a folder text of 60
    // characters, for example, the entry may have kMaxCachePath - 61.
    const int32 room = FFileArchive::kMaxCachePath - int32(folderText.size()) - 1;
    std::u16string fits(size_t(room), u'x');
    std::u16string tooLong(size_t(room + 1), u'x');
    // A slash at every 200th place keeps single names at 200 characters or fewer, so the total
    // length alone decides between the two paths.
    for (size_t i = 200; i < fits.size(); i += 200)
        fits[i] = tooLong[i] = u'/';
    EXPECT_TRUE(Ref<FNPath>(archive->cachePath(insidePath(fits.c_str()).get(), nullptr)));
    EXPECT_EQ(archive->cachePath(insidePath(tooLong.c_str()).get(), nullptr), nullptr);
    EXPECT_EQ(archive->openWriteStream(insidePath(tooLong.c_str()).get(), 2), nullptr);
    // The refused write must not leave a node behind in the tree.
    EXPECT_EQ(archive->findNode(insidePath(tooLong.c_str()).get()), nullptr);
}

TEST(FFileArchive, NamesThatLeaveTheTreeAndUnsafeCacheBasesAreRefused)
{
    CacheWorld world;
    auto archive = owned(new MemoryArchive(kEntries));
    ASSERT_TRUE(archive->open());

    auto* dotDot = new MemoryNode(false);
    dotDot->setName(u"..");
    EXPECT_FALSE(FFileArchive::addChild(archive->getRoot(), dotDot));
    // A ".." in the middle refuses the whole path, although a/../x would lead back into the tree.
    EXPECT_EQ(archive->makeNode(insidePath(u"a/../x").get()), nullptr);
    EXPECT_EQ(archive->openWriteStream(insidePath(u"../x").get(), 2), nullptr);
    EXPECT_EQ(archive->cachePath(insidePath(u"a/./x").get(), nullptr), nullptr);
    // The new name has to be a single name, so one with a slash is refused.
    EXPECT_FALSE(archive->rename(insidePath(u"top").get(), u"../top"));
    // From the folder ~Cache, "../x" would have landed here, next to it.
    EXPECT_FALSE(std::filesystem::exists(world.cacheRoot() + "/x"));

    // A link planted where a cache file goes is not written through.
    ASSERT_TRUE(Ref<FNPath>(archive->cachePath(insidePath(u"top").get(), nullptr)));
    const std::string victim = world.temporary / "victim";
    writeFile(victim, "keep");
    // The ~Cache folder has to exist by now, as create_symlink throws when the parent folder is
    // missing.
    std::filesystem::create_symlink(victim, world.cacheRoot() + "/~Cache/top");
    EXPECT_EQ(archive->openWriteStream(insidePath(u"top").get(), 2), nullptr);
    // The target must be neither emptied nor overwritten by the refused open.
    EXPECT_EQ(readFile(victim), "keep");

    // A base folder open to others gives no cache at all.
    auto other = owned(new MemoryArchive(kEntries));
    ASSERT_TRUE(other->open());
    ::chmod(world.base().c_str(), 0777);
    // The base folder's mode is checked when the cache is first asked for, not in open(), which
    // succeeded before the mode changed. This archive had not asked for its cache folder until
    // now.
    EXPECT_EQ(other->getCacheFolder(), nullptr);
    EXPECT_EQ(other->cachePath(insidePath(u"top").get(), nullptr), nullptr);
    EXPECT_EQ(other->openWriteStream(insidePath(u"top").get(), 2), nullptr);
    Ref<FNPath> file(nativePath(victim));
    EXPECT_FALSE(other->setCachedFile(insidePath(u"top").get(), file.get()));
    ::chmod(world.base().c_str(), 0700);
}

TEST(FFileArchive, AKeptCacheOutlivesTheArchiveAndAPrivateOneGoesWithIt)
{
    CacheWorld world;
    // The archives in this test are not opened, so the file need not exist; its path just gives
    // the cache folders their names.
    Ref<FNPath> file(nativePath("/t/x.kvq"));
    // A kept cache needs the same name every time, or a later archive of the same path could not
    // find it.
    const std::string kept = world.cacheRoot() + "/(C9FC)x.kvq";
    {
        auto archive = owned(new MemoryArchive(file.get(), {}, FFileArchive::kKeepCache));
        ASSERT_TRUE(archive->getCacheFolder());
        EXPECT_EQ(archive->getCacheFolder()->nativeText(), kept);
        Ref<FStream> written(archive->openWriteStream(insidePath(u"f/g").get(), 2));
        ASSERT_TRUE(written);
        written->writeRaw("kept", 4);
        archive->closeStream(written.release());
    }
    EXPECT_EQ(readFile(kept + "/f/g"), "kept");
    {
        auto again = owned(new MemoryArchive(file.get(), {}, FFileArchive::kKeepCache));
        // This archive has an empty entry list, so the node for f/g can come from nowhere but the
        // files that syncCache finds on disk.
        EXPECT_TRUE(again->syncCache(true));
        FFileArchiveNode* node = again->findNode(insidePath(u"f/g").get());
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->isCached());
        EXPECT_EQ(again->getSize(insidePath(u"f/g").get()), 4);
    }
    std::string privateFolder;
    {
        auto archive = owned(new MemoryArchive(file.get(), {}, 0));
        ASSERT_TRUE(archive->getCacheFolder());
        privateFolder = archive->getCacheFolder()->nativeText();
        EXPECT_EQ(privateFolder, world.cacheRoot() + "/x.kvq");
        auto second = owned(new MemoryArchive(file.get(), {}, 0));
        ASSERT_TRUE(second->getCacheFolder());
        // While the first archive holds the folder named after the file, a second one has to get a
        // different name, or the two would share their changes.
        EXPECT_NE(second->getCacheFolder()->nativeText(), privateFolder);
        EXPECT_TRUE(std::filesystem::is_directory(privateFolder));
    }
    // Leaving the scope destroyed both archives, and the private folder went with them, while the
    // kept one stays.
    EXPECT_FALSE(std::filesystem::exists(privateFolder));
    EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST(FFileArchive, ExtractsFilesAndFoldersWithScaledProgress)
{
    CacheWorld world;
    auto archive = owned(new MemoryArchive(kEntries));
    ASSERT_TRUE(archive->open());
    // The two stated sizes add up to 5000000000, more than an int32 can hold. Divided by 10 the
    // total is 500000000, which fits. The sizes affect the progress; the extracted files still get
    // their stored bytes.
    archive->node(u"a/b")->content = 2500000000;
    archive->node(u"a/c/d")->content = 2500000000;
    EXPECT_TRUE(archive->removeFile(insidePath(u"top").get()));

    const std::string destination = world.temporary / "out";
    std::filesystem::create_directory(destination);
    Ref<FNPath> folder(nativePath(destination, kPathFolder));
    auto hook = owned(new RecordingHook);
    // The folder's own name is kept, so a/b arrives as out/a/b.
    EXPECT_TRUE(archive->extractFolder(insidePath(u"a", kPathFolder).get(), folder.get(), hook.get()));
    EXPECT_EQ(hook->getDivisor(), 10);
    EXPECT_EQ(hook->minimum, 0);
    EXPECT_EQ(hook->maximum, 500000000);
    EXPECT_FALSE(hook->isRunning());
    // After the run the hook must not keep a pointer to a cancel flag that belonged to the
    // extraction.
    EXPECT_EQ(hook->getCancelFlag(), nullptr);
    EXPECT_EQ(readFile(destination + "/a/b"), "content");
    EXPECT_EQ(readFile(destination + "/a/c/d"), "deep");

    const std::string all = world.temporary / "all";
    std::filesystem::create_directory(all);
    Ref<FNPath> allFolder(nativePath(all, kPathFolder));
    // The hook is optional, here and in extractFile.
    EXPECT_TRUE(archive->extractAll(allFolder.get(), nullptr));
    EXPECT_EQ(readFile(all + "/README"), "second");
    EXPECT_TRUE(std::filesystem::is_directory(all + "/e"));
    EXPECT_FALSE(std::filesystem::exists(all + "/top"));

    // Each file reports from where the files before it left the folder's progress.
    const std::string counted = world.temporary / "counted";
    std::filesystem::create_directory(counted);
    Ref<FNPath> countedFolder(nativePath(counted, kPathFolder));
    auto small = owned(new MemoryArchive({{u"x/one", "1234567"}, {u"x/two", "1234"}}));
    auto perFile = owned(new RecordingHook);
    EXPECT_TRUE(
        small->extractFolder(insidePath(u"x", kPathFolder).get(), countedFolder.get(), perFile.get()));
    EXPECT_EQ(perFile->maximum, 11);
    // The files have 7 and 4 bytes. Ending at 11 shows that the second file counted on from 7;
    // starting again from 0 it would have ended at 4.
    EXPECT_EQ(perFile->values.back(), 11);
    EXPECT_EQ(perFile->getDivisor(), 1);

    EXPECT_TRUE(archive->extractFile(insidePath(u"Readme").get(), folder.get(), nullptr));
    EXPECT_EQ(readFile(destination + "/Readme"), "first");
    EXPECT_FALSE(archive->extractFile(insidePath(u"top").get(), folder.get(), nullptr));
    // The destination has to be a native path, and a plain FPath is refused.
    EXPECT_FALSE(
        archive->extractFile(insidePath(u"a/b").get(), insidePath(u"plain", kPathFolder).get(), nullptr));
}

TEST(FFileArchive, SeparateWindowsKeepTheirArchiveAndCountThemselves)
{
    CacheWorld world;
    const std::vector<ArchiveEntry> entries = {{u"one", "first entry"}, {u"two", "second"}};
    const std::string file = world.temporary / "pack.kvq";
    writeFile(file, MemoryArchive::contents(entries));
    Ref<FNPath> path(nativePath(file));

    // A plain pointer is used because the test gives up its reference by hand further down, while
    // a window is still open.
    auto* archive = new MemoryArchive(path.get(), entries, FFileArchive::kSeparateStreams);
    ASSERT_TRUE(archive->open());
    Ref<FStream> window(archive->openReadStream(insidePath(u"two").get(), FFileArchive::kReadMode));
    ASSERT_TRUE(window);
    auto* sub = dynamic_cast<FFileArchiveSubStream*>(window.get());
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->isA(), "FFileArchiveSubStream");
    EXPECT_TRUE(sub->isTypeOf("FStreamProxy"));
    EXPECT_EQ(archive->getOpenEntryStreams(), 1);

    Ref<FStream> copy(window->clone());
    // A cloned window counts as another open one and leaves the count again when it is released.
    EXPECT_EQ(archive->getOpenEntryStreams(), 2);
    EXPECT_EQ(readAll(copy.get()), "second");
    copy.reset();
    EXPECT_EQ(archive->getOpenEntryStreams(), 1);

    // The window outlives the closing and the caller's release of its archive.
    archive->close();
    archive->release();
    EXPECT_EQ(readAll(window.get()), "second");
    // The window holds its own reference to the archive, so getOwner() is still valid after the
    // release above.
    EXPECT_EQ(sub->getOwner()->getOpenEntryStreams(), 1);
}

// The windows are opened on one thread and then read and released on four. No two threads share a
// window, but they do share the archive and its count of open windows, which has to stay correct
// when several end at once.
TEST(FFileArchive, SeparateWindowsMayEndOnOtherThreads)
{
    CacheWorld world;
    const std::vector<ArchiveEntry> entries = {{u"one", "first entry"}};
    const std::string file = world.temporary / "pack.kvq";
    writeFile(file, MemoryArchive::contents(entries));
    Ref<FNPath> path(nativePath(file));
    auto archive = owned(new MemoryArchive(path.get(), entries, FFileArchive::kSeparateStreams));
    ASSERT_TRUE(archive->open());

    constexpr int kThreads = 4;
    constexpr int kWindows = 25;
    std::vector<FStream*> windows;
    for (int i = 0; i < kThreads * kWindows; ++i)
    {
        windows.push_back(archive->openReadStream(insidePath(u"one").get(), FFileArchive::kReadMode));
        ASSERT_NE(windows.back(), nullptr);
    }
    EXPECT_EQ(archive->getOpenEntryStreams(), kThreads * kWindows);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&windows, t]
            {
                // Each thread takes its own run of 25 windows; thread 2, for example, has numbers
                // 50 to 74. The index t is captured by value because the loop goes on changing it.
                for (int i = 0; i < kWindows; ++i)
                {
                    FStream* window = windows[size_t(t * kWindows + i)];
                    EXPECT_EQ(readAll(window), "first entry");
                    window->release();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    // The count is read after the joins; a lost decrement would leave it above 0.
    EXPECT_EQ(archive->getOpenEntryStreams(), 0);
}

TEST(FFileArchive, WindowsOverTheSharedStreamAreStreamProxies)
{
    auto archive = owned(new MemoryArchive(kEntries));
    ASSERT_TRUE(archive->open());
    Ref<FStream> window(archive->openReadStream(insidePath(u"top").get(), FFileArchive::kReadMode));
    auto* proxy = dynamic_cast<FStreamProxy*>(window.get());
    ASSERT_NE(proxy, nullptr);
    // isTypeOf also accepts base class names unless its second argument is false.
    EXPECT_TRUE(proxy->isTypeOf("FStream") && proxy->isTypeOf("CmObject") &&
                !proxy->isTypeOf("FStream", false));
    auto* sizeable = queryInterfaceOf<ISizeableStream>(static_cast<FUnknown*>(static_cast<IBStream*>(proxy)));
    ASSERT_NE(sizeable, nullptr);
    int64 size = 0;
    EXPECT_EQ(sizeable->getStreamSize(size), kResultOk);
    EXPECT_EQ(size, 9);
    // The query handed out a counted reference, which has to be given back.
    sizeable->release();
    proxy->seek(4, IBStream::kSeekSet);
    Ref<FStreamProxy> copy(proxy->clone());
    EXPECT_EQ(copy->getMode(), FFileArchive::kReadMode);
    // The copy starts at the original's position, 4, so it reads what follows "top ".
    EXPECT_EQ(readAll(copy.get()), "bytes");
}

TEST(FFileArchive, ACopySharesTheTreeAndOpensItsOwnFile)
{
    CacheWorld world;
    const std::vector<ArchiveEntry> entries = {{u"one", "first entry"}};
    const std::string file = world.temporary / "pack.kvq";
    writeFile(file, MemoryArchive::contents(entries));
    Ref<FNPath> path(nativePath(file));
    auto archive = owned(new MemoryArchive(path.get(), entries, FFileArchive::kBuffered));
    ASSERT_TRUE(archive->open());
    auto copy = owned(archive->clone());
    // The tree is one shared object, while the stream and the path belong to each archive.
    EXPECT_EQ(copy->getRoot(), archive->getRoot());
    EXPECT_NE(copy->getStream(), archive->getStream());
    EXPECT_NE(copy->getArchivePath(), archive->getArchivePath());
    // Ending the original first shows that the copy keeps the shared tree alive and reads through
    // its own stream.
    archive = nullptr;
    Ref<FStream> window(copy->openReadStream(insidePath(u"one").get(), FFileArchive::kReadMode));
    EXPECT_EQ(readAll(window.get()), "first entry");
}

TEST(FFileArchive, DumpsItsTreeOneLinePerNode)
{
    auto archive = owned(new MemoryArchive({{u"a/b", "content"}, {u"e/", ""}, {u"top", "xy"}}));
    char* text = nullptr;
    size_t length = 0;
    // With open_memstream, text and length are valid after the stream is flushed or closed. The
    // console therefore ends in the inner scope, before fclose, and the buffer is then released
    // with free.
    std::FILE* output = ::open_memstream(&text, &length);
    {
        auto console = owned(new FStdConsole(output, nullptr));
        archive->dumpTree(console.get());
    }
    std::fclose(output);
    // Tabs show the depth, folders stand in angle brackets and files in quotes. The offset of
    // "top" is 7 because the seven bytes of "content" come before it.
    EXPECT_EQ(std::string(text, length), "<root>\n"
                                         "\t<a>\n"
                                         "\t\t\"b\" size = 7 Bytes, offset = 0\n"
                                         "\t<e>\n"
                                         "\t\"top\" size = 2 Bytes, offset = 7\n");
    std::free(text);
}

TEST(FFileArchive, FindsTheSchemeSeparatorNearTheStart)
{
    struct Case
    {
        const char16* text;
        const char16* pattern;
        int32 index;
    } const cases[] = {{u"http://host/x", nullptr, 4},
                       {u"file:///Volumes/a", nullptr, 4},
                       {u"a/b://c", nullptr, -1},
                       {u"abcdefghijklmnop://x", nullptr, -1},
                       {u"abcdefghijkl://", nullptr, 12},
                       {u"x:/y://", nullptr, -1},
                       {u"key:val", u":", 3},
                       {u"", nullptr, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(findSchemeSeparator(c.text, c.pattern), c.index) << textOf(String(c.text));
}

} // namespace
} // namespace Quelmarsh
