/*
 * Exercises folder listing on real temporary folders: the iterator that the file system hands out,
 * the component iterator made by the class factory, the recursive walker and countItems. The
 * listing tests fill a folder, drain an iterator until next() answers null and compare what came
 * out. Order is the file system's choice, so it is compared with a plain readdir pass or derived
 * from the listing itself. Counts are checked beside sets, because a set hides duplicates.
 */
#include "base/classfactory.h"
#include "framework/filesystem/native/fnfileiterator.h"
#include "framework/filesystem/native/ifileiterator.h"
#include "framework/filesystem/native/recursivefilewalker.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;
namespace fs = std::filesystem;

std::string iteratedUtf8(const String& text)
{
    String copy(text);
    copy.toMultiByte(kCP_Utf8);
    return copy.isEmpty() ? std::string() : std::string(copy.text8());
}

// The facts compared for one entry; the defaulted comparison covers all four, so a field added
// here takes part without further code.
struct Listed
{
    uint16 kind;
    std::string extension;
    bool hidden;
    int32 size;

    bool operator==(const Listed&) const = default;
};

void PrintTo(const Listed& listed, std::ostream* out)
{
    *out << "kind " << listed.kind << " extension '" << listed.extension << "' hidden " << listed.hidden
         << " size " << listed.size;
}

// What one listing answers, by name, in the order it answered.
std::vector<std::pair<std::string, Listed>> list(FFileIterator& iterator)
{
    std::vector<std::pair<std::string, Listed>> items;
    while (FPath* item = iterator.next())
    {
        // The cast holds only for iterators that answer FNPath objects. Everything is copied out
        // before the next call of next(), so the result does not depend on how long an item lives.
        auto* native = static_cast<FNPath*>(item);
        items.push_back({iteratedUtf8(item->getName()),
                         {native->getKind(), iteratedUtf8(native->storedFileType().getDosType()),
                          !item->isVisible(), native->getCachedSize()}});
    }
    return items;
}

std::vector<std::string> namesOf(const std::vector<std::pair<std::string, Listed>>& items)
{
    std::vector<std::string> names;
    for (const auto& [name, listed] : items)
        names.push_back(name);
    return names;
}

// The names as the system lists them, without "." and "..".
std::vector<std::string> directoryOrder(const std::string& folder, const std::set<std::string>& leftOut)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && !leftOut.contains(name)) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

Ref<FFileIterator> iteratorOn(const std::string& folder, bool skipTypeDetection = false)
{
    auto path = nativePath(folder, kPathFolder);
    return Ref<FFileIterator>(nativeFileSystem().createIterator(path.get(), false, skipTypeDetection));
}

TEST(NativeFolderListing, ListsFilesFoldersHiddenItemsAndLinksButNoPipes)
{
    TemporaryFolder folder;
    // The pipe must really exist, or its absence from the listing would prove nothing.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    writeFile(folder / "a.WAV", "12345");
    fs::create_directory(folder / "Sub");
    writeFile(folder / ".h", "");
    fs::create_directories(folder / "P.bundle/Contents");
    fs::create_symlink(folder / "a.WAV", folder / "link");
    fs::create_symlink(folder / "gone", folder / "dangling");

    // Type detection gives a name without extension "???"; the text after the last
    // '.' is the extension even for a hidden name.
    const auto items = list(*iteratorOn(folder.path));
    // Kind, extension, hidden flag and size by name. "a.WAV" answers its extension in lower case
    // and the 5 bytes of "12345". "link" answers 5 too, the size of its target; the link's own
    // size would be the length of the path it stores. The 4096 of the folders is overwritten
    // before the comparison.
    const std::map<std::string, Listed> expected{
        {"a.WAV", {kPathFile, "wav", false, 5}}, {"Sub", {kPathFolder, "", false, 4096}},
        {".h", {kPathFile, "h", true, 0}},       {"P.bundle", {kPathPackage, "bundle", false, 4096}},
        {"link", {kPathLink, "???", false, 5}},  {"dangling", {kPathLink, "???", false, 0}},
    };
    ASSERT_EQ(items.size(), expected.size());
    for (const auto& [name, listed] : items)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(expected.contains(name));
        Listed want = expected.at(name);
        if (listed.kind == kPathFolder || listed.kind == kPathPackage || name == "dangling")
            want.size = listed.size; // a folder's or link's own size is the file system's business
        EXPECT_EQ(listed, want);
    }
    EXPECT_EQ(namesOf(items), directoryOrder(folder.path, {"pipe"}));
}

// Entries no path can name are skipped alone, and each is kept once with its reason:
// a name past the length limit, one that is not UTF-8, one in decomposed form (its
// composed path would name another file). The limit counts UTF-16 units, not bytes.
TEST(NativeFolderListing, EntriesNoPathCanNameAreSkippedAloneAndKeptAsLeftOut)
{
    TemporaryFolder folder;
    // For a temporary path shorter than 800 bytes, rounds of 201 bytes end between 800 and 1000.
    // The long name then gets 30 to 230 letters, which fits the usual 255-byte limit for one name,
    // while folder, slash and name come to 1031 characters, beyond the 1022 allowed.
    std::string deep = folder.path;
    while (deep.size() < 800)
        deep += "/" + std::string(200, 'd');
    fs::create_directories(deep);
    const std::string longName(1030 - deep.size(), 'n');
    const std::string notUtf8 = "bad\xFF.wav";
    const std::string decomposed = "cafe\xCC\x81.wav"; // e and a combining acute accent
    // The last two names are the controls: they must be listed, and the second shows that a
    // composed non-ASCII name passes.
    for (const std::string& name : {longName, notUtf8, decomposed, std::string("b"), std::string("caf\xC3\xA9")})
        writeFile(deep + "/" + name, "");

    auto iterator = iteratorOn(deep);
    const auto names = namesOf(list(*iterator));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"b", "caf\xC3\xA9"}));
    const std::set<std::pair<std::string, std::string>> expected{
        {longName, "its path is longer than 1022 characters"},
        {notUtf8, "its name is not valid UTF-8"},
        {decomposed, "its name is not in composed Unicode form (NFC)"},
    };
    auto leftOutOf = [](const FFileIterator& listing)
    {
        std::vector<std::pair<std::string, std::string>> found;
        for (const LeftOutEntry& entry : listing.leftOutEntries())
            found.push_back({entry.name, entry.reason});
        return found;
    };
    const auto leftOut = leftOutOf(*iterator);
    EXPECT_EQ(std::set(leftOut.begin(), leftOut.end()), expected);
    EXPECT_EQ(leftOut.size(), expected.size());
    iterator->reset();
    list(*iterator);
    EXPECT_EQ(leftOutOf(*iterator).size(), expected.size()) << "a second pass keeps each once";

    // Two bytes a letter: more than 1024 bytes, far fewer units than the limit.
    std::string letters;
    // One folder name is 240 bytes but 120 UTF-16 units. Six levels with their slashes add 1446
    // bytes and only 726 units, so a limit counted in bytes would refuse the file below.
    for (int i = 0; i < 120; ++i)
        letters += "\xC3\xBC";
    std::string wide = folder.path;
    for (int i = 0; i < 6; ++i)
        wide += "/" + letters;
    fs::create_directories(wide);
    writeFile(wide + "/x.wav", "");
    ASSERT_GT(wide.size(), 1440u);
    auto wideListing = iteratorOn(wide);
    EXPECT_EQ(namesOf(list(*wideListing)), std::vector<std::string>{"x.wav"});
    EXPECT_TRUE(wideListing->leftOutEntries().empty());
}

TEST(NativeFolderListing, ResetListsTheSameEntriesAfterTheFolderChanged)
{
    TemporaryFolder folder;
    writeFile(folder / "one", "");
    writeFile(folder / "two", "");
    auto iterator = iteratorOn(folder.path, true);
    const auto first = namesOf(list(*iterator));
    // Both changes happen between two passes of one iterator. The second pass goes over the
    // entries taken before them: "two" is gone and is skipped, "three" is not picked up, and the
    // entry count stays 2 although only one name is answered.
    writeFile(folder / "three", "");
    fs::remove(folder / "two");
    iterator->reset();
    const auto second = namesOf(list(*iterator));
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second, std::vector<std::string>{"one"}); // removed: skipped; added: unseen
    EXPECT_EQ(static_cast<FNFileIterator&>(*iterator).getEntryCount(), 2);

    FNFileIterator empty;
    EXPECT_EQ(empty.next(), nullptr);
    auto missing = iteratorOn(folder / "missing");
    EXPECT_EQ(missing->next(), nullptr);
}

TEST(NativeFolderListing, TheComponentIteratorListsThroughTheFileSystem)
{
    TemporaryFolder folder;
    writeFile(folder / "a", "");
    writeFile(folder / "b", "");
    FUnknown* made = ClassFactory::instance()->createObject(&IFileIterator::iid);
    ASSERT_NE(made, nullptr);
    IFileIterator* iterator = nullptr;
    ASSERT_EQ(made->queryInterface(IFileIterator::iid, reinterpret_cast<void**>(&iterator)), kResultOk);
    // The interface obtained from queryInterface keeps the object alive, so the first reference
    // can go here; the release at the end gives up the other.
    made->release();

    // Before a successful open(), reset() reports kNotOpened and next() answers null. An object
    // that is not a path is refused and does not keep the later open() from working.
    EXPECT_EQ(iterator->reset(), IFileIterator::kNotOpened);
    EXPECT_EQ(iterator->next(), nullptr);
    CmObject notAPath;
    EXPECT_EQ(iterator->open(static_cast<FObject*>(&notAPath), false), kInvalidArgument);
    auto path = nativePath(folder.path, kPathFolder);
    ASSERT_EQ(iterator->open(path->asInterface(), false), kResultOk);
    int count = 0;
    while (iterator->next())
        ++count;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(iterator->reset(), kResultOk);
    EXPECT_NE(iterator->next(), nullptr);
    iterator->release();
}

TEST(RecursiveFileWalker, SkipsTheRootVolumesFolderAndEntersNoHiddenFolder)
{
    TemporaryFolder folder;
    // "Volumes" directly below the walked root is left out with its contents, while ".h" is
    // answered but its file "y" is not; the expected set below holds neither "Volumes" nor ".h/y".
    fs::create_directories(folder / "Volumes/x");
    fs::create_directories(folder / "A/inner");
    writeFile(folder / "A/a1", "");
    fs::create_directories(folder / ".h");
    writeFile(folder / ".h/y", "");
    fs::create_directories(folder / "B");
    writeFile(folder / "B/b1", "");
    writeFile(folder / "f", "");

    auto root = nativePath(folder.path, kPathFolder);
    RecursiveFileWalker walker(root.get());
    std::vector<std::string> answered;
    while (FPath* item = walker.next())
    {
        std::string text;
        text = iteratedUtf8(static_cast<FNPath*>(item)->getFolder()) + iteratedUtf8(item->getName());
        // Cuts the root and its slash: below a root "/r" the item "/r/A/a1" becomes "A/a1".
        answered.push_back(text.substr(folder.path.size() + 1));
    }
    auto position = [&](const std::string& name)
    { return std::find(answered.begin(), answered.end(), name) - answered.begin(); };
    const std::set<std::string> all(answered.begin(), answered.end());
    EXPECT_EQ(all, (std::set<std::string>{"A", "A/inner", "A/a1", ".h", "B", "B/b1", "f"}));
    EXPECT_EQ(answered.size(), all.size());
    // The folder found later in the root's listing is listed first.
    const bool aFirst = position("A") < position("B");
    // Which of A and B the root lists first is up to the file system, so the expected order is
    // derived: with A before B, "B/b1" must come before "A/a1", as from a stack of folders still
    // to visit.
    EXPECT_EQ(position("A/a1") < position("B/b1"), !aFirst);

    walker.restart();
    int again = 0;
    while (walker.next())
        ++again;
    EXPECT_EQ(again, int(all.size()));
}

TEST(CountItems, CountsFilesAndFoldersAsAsked)
{
    TemporaryFolder folder;
    writeFile(folder / "one", "abc");
    writeFile(folder / "two", "de");
    fs::create_directory(folder / "sub");
    writeFile(folder / "sub/three", "f");
    auto path = nativePath(folder.path, kPathFolder);
    int64 bytes = 10;
    // The second argument counts folders and the third descends. Both give one, two, sub and
    // sub/three, which is 4; without folders 3 remain, and without descending only one and two.
    // The sizes 3 + 2 + 1 are added to the initial 10.
    EXPECT_EQ(nativeFileSystem().countItems(path.get(), true, true, &bytes), 4);
    EXPECT_EQ(bytes, 16); // added to what was there
    EXPECT_EQ(nativeFileSystem().countItems(path.get(), false, true, nullptr), 3);
    EXPECT_EQ(nativeFileSystem().countItems(path.get(), false, false, nullptr), 2);
}

} // namespace
} // namespace Quelmarsh
