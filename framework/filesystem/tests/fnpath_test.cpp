/*
 * Checks how FNPath splits native text into a folder, which ends in a separator, and a name, and
 * how it joins them again. Further tests make paths relative and resolve them back, store them in
 * archives and attribute lists including older forms, and derive kinds and file types. Those that
 * need real files work in a TemporaryFolder. The last test replaces the application paths of the
 * whole process and puts the previous ones back at its end.
 */
#include "cm/cmstringstream.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/filesystem/tests/pathtext_testsupport.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/tests/testarchive.h"
#include "system/info/applicationpaths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Quelmarsh
{
namespace
{

using namespace Testing;
namespace fs = std::filesystem;
using Testing::fullTextOf;
using Testing::textOf;

// Takes the new path into a Ref, so the tests need not release it. The kind is a file unless the
// caller says otherwise.
Ref<FNPath> fromText(const char16* text, uint16 kind = kPathFile)
{
    return Ref<FNPath>(FNPath::fromNativePath(text, kind));
}

TEST(NativePathText, ParsesNativeText)
{
    struct Case
    {
        const char16* text;
        const char16* folder;
        const char16* name;
    };
    // With a drive letter, '\' is a separator and the letter becomes upper case; in "/x/a\b" it is
    // an ordinary character of the name. A leading "./" and a closing '/' are dropped, so "/a/b/"
    // has the name "b". A letter followed by a combining accent comes out as the single composed
    // letter.
    const Case cases[] = {
        {u"C:\\Music\\a.wav", u"C:/Music/", u"a.wav"},
        {u"c:x", u"", u"C:x"},
        {u"./a/b", u"a/", u"b"},
        {u"/a", u"/", u"a"},
        {u"a", u"", u"a"},
        {u"/a/b/", u"/a/", u"b"},
        {u"/", u"/", u""},
        {u"/x/a\\b", u"/x/", u"a\\b"},
        {u"/e\u0301t\u00e9", u"/", u"\u00e9t\u00e9"},
    };
    for (const Case& c : cases)
    {
        auto path = fromText(c.text);
        EXPECT_EQ(textOf(path->getFolder()), c.folder) << textOf(String(c.text)).size();
        EXPECT_EQ(textOf(path->getName()), c.name);
    }
    // fromText passes the file kind by default, but the root comes out as a folder all the same.
    EXPECT_TRUE(fromText(u"/")->isFolder());

    auto path = nativePath("/tmp/caf\xc3\xa9");
    EXPECT_EQ(path->nativeText(), "/tmp/caf\xc3\xa9");
}

TEST(NativePathText, NativeTextHasALimit)
{
    // The folder "/abc/" has 5 units. With 1018 more the path has 1023 and gives an empty text;
    // with 1017 it has 1022 and is kept.
    for (const auto& [nameLength, empty] : {std::pair{1018, true}, std::pair{1017, false}})
    {
        Ref<FNPath> path(new FNPath);
        path->setFolder(u"/abc/");
        String name;
        name.assign(u'n', nameLength);
        path->setName(PathUnits::of(name));
        // Not initialised, so the check below also needs getNativeText to write a terminator when
        // the path is too long.
        char8 buffer[FNPath::kNativeTextBytes];
        path->getNativeText(buffer);
        EXPECT_EQ(buffer[0] == 0, empty) << nameLength;
    }
    // The unit count alone decides: the longest path of three-byte letters keeps its
    // text, however many bytes that takes in UTF-8.
    Ref<FNPath> wide(new FNPath);
    wide->setFolder(u"/abc/");
    String name;
    // Three bytes each in UTF-8, so the result takes 5 + 3 * 1017 = 3056 bytes while the path
    // still has 1022 units.
    name.assign(u'\u20ac', 1017);
    wide->setName(PathUnits::of(name));
    std::string expected = "/abc/";
    for (int i = 0; i < 1017; ++i)
        expected += "\xE2\x82\xAC";
    EXPECT_EQ(wide->nativeText(), expected);
}

TEST(NativePathText, ChildOfARootHasTwoSlashes)
{
    // The root is the folder "/" with an empty name. Adding a separator behind that gives "//",
    // while "/a/b" becomes "/a/b/" as usual.
    auto root = fromText(u"/", kPathFolder);
    Ref<FNPath> child(FNPath::childOf(u"x", *root, kPathFile));
    EXPECT_EQ(textOf(child->getFolder()), u"//");
    auto folder = fromText(u"/a/b", kPathFolder);
    Ref<FNPath> inner(FNPath::childOf(u"c", *folder, kPathFile));
    EXPECT_EQ(fullTextOf(*inner), u"/a/b/c");
}

TEST(NativePathRelative, MakesPathsRelativeToAFolder)
{
    struct Case
    {
        const char16* target;
        const char16* folder;
        const char16* name;
    };
    // Seen from "/a/b/", the path "/x/y" needs two steps up to the root and then "x/", hence
    // "../../x/". A target below the base needs no steps, and the base itself becomes the name "."
    // with an empty folder.
    const Case cases[] = {
        {u"/a/b/c/x", u"c/", u"x"},          {u"/x/y", u"../../x/", u"y"}, {u"/a/b/x", u"", u"x"},
        {u"/a/c/d.txt", u"../c/", u"d.txt"}, {u"/a/b", u"", u"."},
    };
    auto base = fromText(u"/a/b/", kPathFolder);
    for (const Case& c : cases)
    {
        // The target that equals the base is the only one passed as a folder; the others are
        // files.
        auto target = fromText(c.target, c.name[0] == u'.' ? kPathFolder : kPathFile);
        Ref<FNPath> relative(FNPath::relativeFrom(base.get(), target.get()));
        EXPECT_EQ(textOf(relative->getFolder()), c.folder) << textOf(String(c.target)).size();
        EXPECT_EQ(textOf(relative->getName()), c.name);
    }
    Ref<FNPath> refused(new FNPath);
    // Refused because the base is not a folder. The next call is refused because its target is not
    // absolute.
    EXPECT_FALSE(refused->makeRelative(fromText(u"/a/b", kPathFile).get(), fromText(u"/a/b/c").get()));
    EXPECT_FALSE(refused->makeRelative(base.get(), fromText(u"x/y").get()));
}

TEST(NativePathRelative, ResolvesAgainstABase)
{
    auto base = fromText(u"/a/b/e/", kPathFolder);
    struct Case
    {
        const char16* folder;
        const char16* name;
        const char16* result;
    };
    // The base is "/a/b/e/", so "../../c/" drops "e" and "b" and gives "/a/c/". A name of "." adds
    // nothing, and a name of ".." is one more step up: "../" with ".." ends at "/a".
    const Case cases[] = {
        {u"../../c/", u"d", u"/a/c/d"},
        {u"../../", u".", u"/a"},
        {u"../", u"..", u"/a"},
        {u"c/d/", u"f", u"/a/b/e/c/d/f"},
    };
    for (const Case& c : cases)
    {
        Ref<FNPath> relative(new FNPath);
        relative->setFolder(c.folder);
        relative->setName(c.name);
        Ref<FNPath> resolved(relative->resolveRelative(base.get()));
        // Resolving can give null, and the next line dereferences the result, so the test must end
        // here in that case.
        ASSERT_TRUE(resolved);
        EXPECT_EQ(fullTextOf(*resolved), c.result);
        // Only the folder text is counted. The case with "../" and the name ".." gives 1, although
        // resolving it goes up twice.
        EXPECT_EQ(relative->countParentSteps(),
                  ConstString(c.folder).startsWith(ConstString(u"../../"))
                      ? 2
                      : (ConstString(c.folder).startsWith(ConstString(u"../")) ? 1 : 0));
    }
    EXPECT_EQ(fromText(u"/x/y")->resolveRelative(base.get()), nullptr) << "an absolute path stays";

    // A round trip: relative from the base, resolved back.
    auto target = fromText(u"/a/q/r.txt");
    // The relative form is "../../q/r.txt": two steps up from "/a/b/e/" to "/a/", then down again.
    Ref<FNPath> relative(FNPath::relativeFrom(base.get(), target.get()));
    EXPECT_TRUE(relative->resolveRelativeInPlace(base.get()));
    EXPECT_EQ(fullTextOf(*relative), u"/a/q/r.txt");
}

TEST(NativePathForms, ArchiveFormBytes)
{
    auto path = fromText(u"/x/b");
    Ref<FMemoryStream> stream(new FMemoryStream);
    TestArchive writer(stream.get(), 1, nullptr);
    ASSERT_TRUE(path->store(&writer));
    // A string is a little-endian 32-bit count followed by the text, a zero and the UTF-8 byte
    // order mark, and the count covers all three: 1 + 1 + 3 = 5 for "b" and 3 + 1 + 3 = 7 for
    // "/x/". The order of the fields is part of the format, so changing it would make stored paths
    // unreadable.
    const std::vector<uint8> expected = {
        0x05, 0, 0, 0, 'b', 0,   0xEF, 0xBB, 0xBF,                            // name
        0,    0, 0, 0, 0,   0,   0,    0,    0,    0,    0,    0, 0, 0, 0, 0, // empty file type
        0x02, 0, 0, 0,                                                        // version
        0,    0,                                                              // kind
        0x07, 0, 0, 0, '/', 'x', '/',  0,    0xEF, 0xBB, 0xBF,                // folder
    };
    EXPECT_EQ(std::vector<uint8>(stream->getData(), stream->getData() + stream->getSize()), expected);
}

TEST(NativePathForms, ArchiveRoundTripAndOlderVersions)
{
    auto path = fromText(u"/Music/Loops/a.wav");
    Ref<FMemoryStream> stream(new FMemoryStream);
    {
        TestArchive writer(stream.get(), 1, nullptr);
        EXPECT_TRUE(path->store(&writer));
    }
    // Writing left the position at the end, so reading has to go back to the start first.
    stream->seek(0, 0);
    Ref<FNPath> restored(new FNPath);
    {
        TestArchive reader(stream.get(), 0, nullptr);
        EXPECT_TRUE(restored->restore(&reader));
        EXPECT_EQ(reader.getStatus(), 0);
    }
    EXPECT_EQ(fullTextOf(*restored), u"/Music/Loops/a.wav");

    // Version 1 kept '\' in its folder text and might lack the closing separator.
    Ref<FMemoryStream> old(new FMemoryStream);
    {
        TestArchive writer(old.get(), 1, nullptr);
        // Puts together an older record by hand. The fields keep the order of the current format:
        // name, file type, version, kind, folder.
        writeStringToArchive(String(u"b.wav"), writer);
        FFileType().store(&writer);
        old->writeInt32(1);
        old->writeInt16(0);
        // Without a closing separator, so restoring has to turn '\' into '/' and add one:
        // "Users/a/".
        writeStringToArchive(String(u"Users\\a"), writer);
    }
    old->seek(0, 0);
    Ref<FNPath> older(new FNPath);
    TestArchive reader(old.get(), 0, nullptr);
    EXPECT_TRUE(older->restore(&reader));
    EXPECT_EQ(fullTextOf(*older), u"Users/a/b.wav");
}

TEST(NativePathForms, AttributeForm)
{
    auto path = fromText(u"/Music/a.wav");
    path->setFileType(FFileType(u"Wave", 0, u"wav", u"wav"));
    Ref<FAttributes> list(new FAttributes);
    ASSERT_TRUE(path->storeAttributes(list.get()));
    std::u16string text;
    EXPECT_TRUE(list->getString("Name", text));
    EXPECT_EQ(text, u"a.wav");
    EXPECT_TRUE(list->getString("Path", text));
    EXPECT_EQ(text, u"/Music/");
    EXPECT_FALSE(list->contains("Type")) << "kind 0 is left out";
    EXPECT_TRUE(list->getAttributes("FileType"));
    int32 pathType = 0;
    EXPECT_TRUE(list->getInt32("PathType", pathType));
    // The value that store writes today; on reading it says that '\' in the folder text is to be
    // kept, as the cases at the end of this test show.
    EXPECT_EQ(pathType, 2);

    Ref<FNPath> restored(new FNPath);
    ASSERT_TRUE(restored->restoreAttributes(list.get()));
    EXPECT_EQ(fullTextOf(*restored), u"/Music/a.wav");
    EXPECT_EQ(textOf(restored->storedFileType().getName()), u"Wave");

    auto folder = fromText(u"/Music/Loops", kPathFolder);
    // Set on purpose, to show that storing leaves it out for a folder.
    folder->setFileType(FFileType(u"Wave", 0, u"wav", u"wav"));
    Ref<FAttributes> folderList(new FAttributes);
    folder->storeAttributes(folderList.get());
    EXPECT_FALSE(folderList->contains("FileType")) << "folders store no file type";
    int32 kind = 0;
    EXPECT_TRUE(folderList->getInt32("Type", kind));
    EXPECT_EQ(kind, kPathFolder);

    // Older lists: "PathType" 1, or none at all, means '\' separators; 2 keeps them.
    struct Case
    {
        int32 pathType; // -1: no entry
        const char16* folder;
    };
    // With 2 the text "Users\a\" keeps its backslashes. As these are no separators then, a closing
    // '/' is still added, which gives "Users\a\/". In the other two cases the last '\' becomes the
    // closing '/' itself.
    for (const Case& c : {Case{1, u"Users/a/"}, Case{-1, u"Users/a/"}, Case{2, u"Users\\a\\/"}})
    {
        Ref<FAttributes> old(new FAttributes);
        old->setUnicode("Name", u"x.wav");
        old->setUnicode("Path", u"Users\\a\\");
        if (c.pathType >= 0) old->setInt("PathType", c.pathType);
        Ref<FNPath> read(new FNPath);
        read->restoreAttributes(old.get());
        EXPECT_EQ(textOf(read->getFolder()), c.folder) << c.pathType;
    }
}

TEST(NativePathForms, TypeExtensionsAndDetection)
{
    Ref<FNPath> path(new FNPath);
    String longName;
    // One letter more than is kept: the name is cut to 1019 before the 5 units of ".wave" are
    // added, which makes 1024.
    longName.assign(u'n', 1020);
    path->setName(PathUnits::of(longName));
    path->setFileType(FFileType(u"Wave", 0, u"wave", u"wave"));
    path->applyTypeExtension(false);
    EXPECT_EQ(path->getName().length(), 1019 + 5);

    auto named = fromText(u"/x/a.wave");
    named->setFileType(FFileType(u"Wave", 0, u"wave", u"wave"));
    named->applyTypeExtension(true);
    EXPECT_EQ(fullTextOf(*named), u"/x/a.wave") << "a matching extension stays";
    auto replaced = fromText(u"/x/a.aif");
    replaced->setFileType(FFileType(u"Wave", 0, u"wave", u"wave"));
    // Here the argument is true and the extension differs from that of the type, so ".aif" is
    // replaced rather than followed by ".wave".
    replaced->applyTypeExtension(true);
    EXPECT_EQ(fullTextOf(*replaced), u"/x/a.wave");

    TemporaryFolder folder;
    fs::create_directories(folder / "Synth.bundle/Contents");
    writeFile(folder / ".secret", "x");
    // The folder on the disk is passed as a file, and finding the type turns it into a package.
    // Further down the same folder is passed as a folder and gets no type.
    auto package = nativePath(folder / "Synth.bundle", kPathFile);
    package->determineFileType(false);
    EXPECT_TRUE(package->isPackage());
    auto hidden = nativePath(folder / ".secret");
    hidden->determineFileType(false);
    EXPECT_FALSE(hidden->isVisible());
    auto plainFolder = nativePath(folder / "Synth.bundle", kPathFolder);
    plainFolder->determineFileType(true);
    EXPECT_FALSE(plainFolder->storedFileType().isDefined()) << "folders keep an empty type";
    // Nothing of this name exists, so the type can come only from the extension in the text.
    auto unknown = nativePath(folder / "nothing.zzq");
    unknown->determineFileType(true);
    EXPECT_EQ(textOf(unknown->storedFileType().getDosType()), u"zzq");
}

TEST(NativePathCreation, KindsFromTheDisk)
{
    TemporaryFolder folder;
    fs::create_directory(folder / "dir");
    writeFile(folder / "file", "x");
    struct Case
    {
        std::string name;
        uint16 given;
        uint16 kind;
    };
    // What is on the disk wins over the kind given: a directory passed as a file becomes a folder,
    // and the reverse. The given kind stays only where nothing exists.
    const Case cases[] = {
        {"dir", kPathFile, kPathFolder},
        {"file", kPathFolder, kPathFile},
        {"missing", kPathPackage, kPathPackage},
    };
    for (const Case& c : cases)
    {
        Ref<FNPath> path(FNPath::fromUtf8String(folder / c.name, c.given));
        EXPECT_EQ(path->getKind(), c.kind) << c.name;
    }
    // The interface's unknown kind asks the disk too.
    Ref<FNPath> path(new FNPath);
    String text;
    text.fromUTF8((folder / "dir").c_str());
    text.toWideString();
    path->asInterface()->setFullText(text.text16(), -1);
    EXPECT_TRUE(path->isFolder());
}

TEST(NativePathCreation, DefaultFolders)
{
    // With this umask a plain directory would get 0777 less 022, which is 0755. The 0700 expected
    // below therefore has to be asked for by the code that makes the folders.
    const FS::Testing::ScopedUmask permissive(022);
    TemporaryFolder folder;
    System::ApplicationPaths paths;
    paths.preferencesPath = folder / "prefs";
    paths.contentsPath = folder / "App.bundle/Contents";
    // These paths are shared by the whole process, so the previous ones are kept for the end of
    // the test.
    const System::ApplicationPaths previous = System::replaceApplicationPaths(paths);

    bool ok = false;
    Ref<FNPath> prefs(
        FNPath::inDefaultFolder(u"Prefs.xml", FNPath::kPreferencesFolder, kPathFile, u"Cache", true, &ok));
    // The flag speaks of the folder, which was created; the file "Prefs.xml" itself is never
    // written here.
    EXPECT_TRUE(ok);
    EXPECT_EQ(prefs->nativeText(), folder / "prefs/Cache/Prefs.xml");
    EXPECT_TRUE(fs::is_directory(folder / "prefs/Cache"));
    EXPECT_EQ(FS::Testing::modeOf(folder / "prefs"), 0700u) << "the user's own folders, whatever the umask";
    EXPECT_EQ(FS::Testing::modeOf(folder / "prefs/Cache"), 0700u);

    Ref<FNPath> contents(
        FNPath::inDefaultFolder(u"Components", FNPath::kContentsFolder, kPathFolder, nullptr, false, &ok));
    EXPECT_FALSE(ok) << "missing and not to be created";
    // A path is returned even though the flag is false, so callers have to look at the flag to
    // learn that the folder is missing.
    EXPECT_EQ(contents->nativeText(), folder / "App.bundle/Contents/Components");

    Ref<FNPath> temporary(
        FNPath::inDefaultFolder(u"t", FNPath::kTemporaryFolder, kPathFile, nullptr, false, &ok));
    EXPECT_TRUE(ok);
    // No default folder has the selector 9, so the call fails although it is allowed to create
    // folders.
    Ref<FNPath> other(FNPath::inDefaultFolder(u"t", 9, kPathFile, nullptr, true, &ok));
    EXPECT_FALSE(ok);
    Ref<FNPath> known(FNPath::inKnownDefaultFolder(u"Prefs.xml", FNPath::kPreferencesFolder, kPathFile));
    ASSERT_NE(known.get(), nullptr);
    EXPECT_EQ(known->nativeText(), folder / "prefs/Prefs.xml");

    // Without application paths the folders are unknown: no path rather than one in "/".
    System::replaceApplicationPaths({});
    for (int32 selector : {int32(FNPath::kPreferencesFolder), int32(FNPath::kContentsFolder), 9})
    {
        SCOPED_TRACE(selector);
        EXPECT_FALSE(FNPath::knowsDefaultFolder(selector));
        // Set to true first, so that the false expected below must have been written by the call.
        ok = true;
        EXPECT_EQ(FNPath::inKnownDefaultFolder(u"x", selector, kPathFile, nullptr, true, &ok), nullptr);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(FNPath::createPreferencesFolder(), nullptr);

    System::replaceApplicationPaths(previous);
}

} // namespace
} // namespace Quelmarsh
