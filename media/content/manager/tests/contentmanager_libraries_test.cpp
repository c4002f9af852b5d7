/*
 * Tests what the content manager does with its libraries once they are known: importing them into
 * the media service, naming their paths, closing them, and sorting their families by content
 * location. Libraries come either as real packs or as closed records that carry only attributes.
 * The tests put them into the manager's available or restored map and compare what comes back as
 * plain text. Two things steer many of the results: the global gOnlyRegisteredContent and the
 * registrations in the archive manager, so both are set up before the call under test.
 */
#include "media/content/manager/tests/manager_testsupport.h"

#include "cm/cmstring.h"
#include "media/content/archives/contentlocation.h"
#include "media/content/archives/contentlocationpatcher.h"
#include "media/content/archives/contentpack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;

using LibrariesTest = ManagerTest;

const FUID kDrumsId(0x0A0B0C0D, 0x11223344, 0x55667788, 0x99AABBCC);
// The same identity as kDrumsId in the form used in URLs: its four words in order, as upper-case
// hexadecimal digits.
const char8* const kDrumsDigits = "0A0B0C0D112233445566778899AABBCC";

std::string pathTextOf(FPath* path)
{
    // Gives null a text of its own, so that a missing path shows up in the failed comparison
    // instead of crashing the test.
    return path ? path->toUtf8String() : "(null)";
}

// The texts of a list of paths and strings, in order.
std::vector<std::string> listTextsOf(const CmArray& list)
{
    std::vector<std::string> texts;
    for (int32 i = 0; i < list.getCount(); ++i)
    {
        // The lists hold either paths or strings. What is not a path is taken to be a CmString
        // without a further check.
        if (auto* path = dynamic_cast<FPath*>(list.at(i)))
            texts.push_back(path->toUtf8String());
        else
            texts.push_back(utf8Of(*static_cast<CmString*>(list.at(i))));
    }
    return texts;
}

CmArray ownedList()
{
    CmArray list;
    // The manager's collect methods add new objects to the list, and ownership lets the list free
    // them.
    list.setOwnership(CmContainer::kOwned);
    return list;
}

TEST_F(LibrariesTest, LoadLibrariesImportsTheDescriptionOfALibrary)
{
    Ref<Content> drums = packedLibrary("Drums.qyxsound", kDrumsId,
                                       {{ArchiveInfo::kVersion, "3.1.2"},
                                        {ArchiveInfo::kLongName, "Drum Kits"},
                                        {ArchiveInfo::kLongFamilyName, "Drums Family"},
                                        {ArchiveInfo::kManufacturer, "Quelmarsh"}});
    drums->setChanged();
    ContentMap map(true, true);
    map.insert(drums.get());
    RecordingHook progress;
    // The service is given the address of the hook's text, so it can note at each import what the
    // progress showed at that moment.
    service.progressText = &progress.text;

    auto manager = makeManager();
    EXPECT_TRUE(manager->loadLibraries(map, &progress, true));

    ASSERT_EQ(service.imported.size(), 1u);
    const ImportedLibrary& record = service.imported[0];
    // Of the version "3.1.2" only the major number arrives; the minor number is 0 and not 1.
    EXPECT_EQ(record.versionMajor, 3);
    EXPECT_EQ(record.versionMinor, 0);
    EXPECT_EQ(record.flags, 7u);
    EXPECT_EQ(record.guid, kDrumsDigits);
    EXPECT_EQ(record.path, folder / "Drums.qyxsound");
    EXPECT_EQ(record.name, "Drum Kits");
    EXPECT_EQ(record.family, "Drums Family");
    EXPECT_EQ(record.manufacturer, "Quelmarsh");
    // The base path is the library's URL, made of scheme and identity digits, while path is the
    // pack file on disk.
    EXPECT_EQ(record.basePath, std::string("qyxsound://") + kDrumsDigits);
    EXPECT_EQ(record.protocol, "qyxsound");
    // The progress showed the name before the import came.
    EXPECT_EQ(record.progressText, u"Drum Kits");
}

TEST_F(LibrariesTest, LoadLibrariesPicksLibrariesByFamilyBrowseabilityAndScheme)
{
    // One library record and the major version with which it is expected to be imported.
    struct Case
    {
        const char8* file;
        const char8* format;
        const char8* family;
        const char8* browseable;
        const char8* version;
        int32 expectedMajor; // -2: not loaded
    };
    // The second to last rows decide the rules. An empty browseable value does not keep "a" out,
    // and an empty version is imported as -1 in "b". "d" is not browseable but its family "Content
    // Set Patches" lets it in, while "e" with another family stays out. "f" would pass by family
    // and by browseability, yet its file type keeps it out.
    const Case cases[] = {
        {"a.qyxsound", "6", "", "", "2.0", 2},
        {"b.qyxsound", "1", "", "1", "", -1},
        {"c.zrb", "6", "", "1", "5.0", 5},
        {"d.qyxsound", "6", "Content Set Patches", "0", "4.1", 4},
        {"e.qyxsound", "6", "Other", "0", "1.0", -2},
        {"f.txt", "6", "Content Set Patches", "1", "1.0", -2},
    };
    for (const Case& c : cases)
    {
        // Adds the file name to a failure message, as all cases share the same checks.
        SCOPED_TRACE(c.file);
        // The service outlives the case, so the imports of the one before have to go.
        service.imported.clear();
        Ref<Content> content = closedLibrary(c.file, idOf(7, 7),
                                             {{ArchiveInfo::kArchiveInfoVersion, c.format},
                                              {ArchiveInfo::kShortFamilyName, c.family},
                                              {ArchiveInfo::kBrowseable, c.browseable},
                                              {ArchiveInfo::kVersion, c.version},
                                              {ArchiveInfo::kContentSetGuid, "X"}});
        ContentMap map(true, true);
        map.insert(content.get());
        makeManager()->loadLibraries(map, nullptr, false);
        if (c.expectedMajor == -2)
        {
            EXPECT_TRUE(service.imported.empty());
            continue;
        }
        ASSERT_EQ(service.imported.size(), 1u);
        EXPECT_EQ(service.imported[0].versionMajor, c.expectedMajor);
        // With false as the last argument no flag is set, in contrast to the 7 expected in the
        // test above.
        EXPECT_EQ(service.imported[0].flags, 0u);
    }
}

TEST_F(LibrariesTest, LoadLibrariesSendsNothingWithoutTheMediaService)
{
    Ref<Content> content = closedLibrary("a.qyxsound", idOf(7, 7));
    ContentMap map(true, true);
    map.insert(content.get());

    ContentManager::setUseVarnhold(false);
    makeManager()->loadLibraries(map, nullptr, true);
    // Switched on again, so that the second call is stopped by the missing service alone and not
    // by the switch.
    ContentManager::setUseVarnhold(true);
    setBackendVarnhold(nullptr);
    makeManager()->loadLibraries(map, nullptr, true);
    // One check after both calls is enough, since either of them would have left a record in the
    // service.
    EXPECT_TRUE(service.imported.empty());
}

TEST_F(LibrariesTest, ContentPathFallsBackToTheLibraryUrlOnlyWhileUnregisteredContentCounts)
{
    Ref<Content> drums = packedLibrary("Drums.qyxsound", kDrumsId, {});
    auto manager = makeManager();

    // The pack exists but is not registered, so the path can come only from the library's own
    // identity and scheme.
    gOnlyRegisteredContent = false;
    EXPECT_EQ(pathTextOf(Ref<FNPath>(manager->contentPath(*drums)).get()),
              std::string("qyxsound://") + kDrumsDigits);
    // With registered content only, the same library has no path at all until its archive is
    // registered.
    gOnlyRegisteredContent = true;
    EXPECT_EQ(manager->contentPath(*drums), nullptr);

    // Registered under another scheme, so the answer cannot be the fallback.
    registerArchiveOf(kDrumsId, "vexmere");
    EXPECT_EQ(pathTextOf(Ref<FNPath>(manager->contentPath(*drums)).get()),
              std::string("vexmere://") + kDrumsDigits);
}

TEST_F(LibrariesTest, CloseLibrariesUnregistersEachArchiveForcedAndClosesItsPack)
{
    Ref<Content> drums = packedLibrary("Drums.qyxsound", kDrumsId, {});
    Ref<Content> keys = packedLibrary("Keys.qyxsound", idOf(0x21, 0x43), {});
    FArchiveManager* archives = FArchiveManager::instance();
    for (Content* content : {drums.get(), keys.get()})
    {
        // Used twice: only a forced unregistration removes it.
        ASSERT_TRUE(
            archives->registerArchive(content->getPack(), content->scheme(), contentIdText(*content)));
        ASSERT_TRUE(
            archives->registerArchive(content->getPack(), content->scheme(), contentIdText(*content)));
    }
    auto manager = makeManager();
    // The map takes over a reference, so one is added and the Ref can still be used after the
    // libraries are closed.
    drums->addRef();
    ASSERT_TRUE(manager->getQyxSoundLibraries().insert(drums.get()));
    keys->addRef();
    ASSERT_TRUE(manager->getQyxSoundLibraries().insert(keys.get()));

    manager->closeLibraries(false);

    for (Content* content : {drums.get(), keys.get()})
    {
        EXPECT_FALSE(archives->isRegistered(contentIdText(*content)));
        EXPECT_FALSE(content->isPackOpen());
    }
    // Closing with false leaves no state file behind.
    EXPECT_FALSE(std::filesystem::exists(preferences.prefs("ContentManager.xml")));
}

TEST_F(LibrariesTest, FindLibraryForPathAndFindContentLocationPatcher)
{
    Ref<Content> drums = packedLibrary("Drums.qyxsound", kDrumsId, {{ArchiveInfo::kLongFamilyName, "Drums"}});
    // The path below names the library by its identity, so the archive is registered under those
    // digits before it is looked up.
    ASSERT_TRUE(FArchiveManager::instance()->registerArchive(drums->getPack(), String("qyxsound"),
                                                             String(kDrumsDigits)));
    auto manager = makeManager();
    drums->addRef();
    manager->getQyxSoundLibraries().insert(drums.get());
    auto inside = nativePath(std::string("qyxsound://") + kDrumsDigits + "/Samples/kick.wav");
    auto plain = nativePath(folder / "Presets", kPathFolder);

    // The last argument chooses the name: false gives that of the library, true that of its
    // family. A path outside every library gives false.
    String name;
    EXPECT_TRUE(manager->findLibraryForPath(inside.get(), name, false));
    EXPECT_EQ(utf8Of(name), "Library");
    EXPECT_TRUE(manager->findLibraryForPath(inside.get(), name, true));
    EXPECT_EQ(utf8Of(name), "Drums");
    EXPECT_FALSE(manager->findLibraryForPath(plain.get(), name, true));

    // No patcher has been added yet, so this null shows that the result below comes from the
    // patchers added in between.
    EXPECT_EQ(manager->findContentLocationPatcher(inside.get()), nullptr);
    // One patcher is bound to a folder, the other two to a family name. otherFamily stands before
    // byFamily, so taking the first family patcher without comparing names would fail.
    auto* byPath = new ContentLocationPatcher(String("by path"), plain.get());
    auto* otherFamily = new ContentLocationPatcher(String("other"), String("Keys"));
    auto* byFamily = new ContentLocationPatcher(String("by family"), String("Drums"));
    for (ContentLocationPatcher* patcher : {byPath, otherFamily, byFamily})
        ContentManager::addContentLocationPatcher(patcher);
    // The path lies in the library of family "Drums", so the search goes from the path to the
    // family and then to the patcher with that name.
    EXPECT_EQ(manager->findContentLocationPatcher(inside.get()), byFamily);
    EXPECT_EQ(manager->findContentLocationPatcher(plain.get()), byPath);
    auto elsewhere = nativePath(folder / "Other", kPathFolder);
    // A neighbouring folder belongs to no library and is not the folder of byPath, so nothing
    // matches.
    EXPECT_EQ(manager->findContentLocationPatcher(elsewhere.get()), nullptr);
}

TEST_F(LibrariesTest, PathListsTakeRestoredLibrariesOnlyWhileUnregisteredContentCounts)
{
    auto manager = makeManager();
    Ref<Content> available =
        closedLibrary("a.qyxsound", idOf(1, 1), {{ArchiveInfo::kLongFamilyName, "Drums"}});
    Ref<Content> restored =
        closedLibrary("b.qyxsound", idOf(2, 2), {{ArchiveInfo::kLongFamilyName, "Drums"}});
    // Same family as the other two but not browseable, so it must be missing from every list
    // below.
    Ref<Content> hidden = closedLibrary(
        "c.qyxsound", idOf(3, 3), {{ArchiveInfo::kLongFamilyName, "Drums"}, {ArchiveInfo::kBrowseable, "0"}});
    for (Content* content : {available.get(), hidden.get()})
    {
        // Each map takes over a reference, so one is added per insert and the Refs stay valid.
        content->addRef();
        manager->getQyxSoundLibraries().insert(content);
    }
    restored->addRef();
    manager->getRestoredLibraries().insert(restored.get());
    gOnlyRegisteredContent = false;

    CmArray paths = ownedList();
    manager->collectBrowseableLibraryPaths(paths, u"Drums");
    // Neither library is registered here. They are listed by their fallback URLs, the available
    // one before the restored one.
    EXPECT_EQ(listTextsOf(paths), (std::vector<std::string>{"qyxsound://" + idDigits(idOf(1, 1)),
                                                            "qyxsound://" + idDigits(idOf(2, 2))}));
    // The list is emptied because the same one is used again, and the next check expects no paths
    // left over.
    paths.removeAll();
    manager->collectBrowseableLibraryPaths(paths, u"Keys");
    EXPECT_TRUE(paths.isEmpty());

    // Registered content only: the restored library and every unregistered path go.
    gOnlyRegisteredContent = true;
    // Only the first library is registered, so it alone has a path once unregistered content no
    // longer counts.
    registerArchiveOf(idOf(1, 1));
    // A null family does not narrow the search: the library of "Drums" is found without naming it.
    manager->collectBrowseableLibraryPaths(paths, nullptr);
    EXPECT_EQ(listTextsOf(paths), (std::vector<std::string>{"qyxsound://" + idDigits(idOf(1, 1))}));
}

TEST_F(LibrariesTest, LocatedAndUnlocatedFamiliesNameEachFamilyOnce)
{
    auto manager = makeManager();
    gOnlyRegisteredContent = false;
    const FUID ids[] = {idOf(1, 1), idOf(2, 2), idOf(3, 3)};
    const char8* families[] = {"Drums", "Drums", "Keys"};
    for (int i = 0; i < 3; ++i)
    {
        // release hands the Ref's reference over to the map, so no addRef is needed here.
        Content* content =
            closedLibrary("x.qyxsound", ids[i], {{ArchiveInfo::kLongFamilyName, families[i]}}).release();
        // The first two are available, the third known from the saved state.
        ASSERT_TRUE(
            (i < 2 ? manager->getQyxSoundLibraries() : manager->getRestoredLibraries()).insert(content));
    }
    // The available ones are registered; their archive paths are what locations name.
    for (int i = 0; i < 2; ++i)
        registerArchiveOf(ids[i]);
    // Adds a content location of the given type that points at the archive of library i, and so
    // marks this library as located.
    auto location = [&](int i, int32 type)
    {
        auto path = nativePath("qyxsound://" + idDigits(ids[i]), kPathFolder);
        manager->getApplicationContentLocations().add(
            new ContentLocation(type, String("Drums"), path.get(), 1));
    };
    location(0, kFactoryContent);
    location(1, kAddProductContent);
    // The Keys library is located by the user only and is not registered, so its path is the
    // fallback URL.
    location(2, kUserContent);

    CmArray names = ownedList();
    // -1 accepts a location of any type. Both Drums libraries are located, yet the family is named
    // once.
    manager->collectLocatedLibraryFamilies(names, -1, false);
    EXPECT_EQ(listTextsOf(names), (std::vector<std::string>{"Drums", "Keys"}));
    names.removeAll();
    // Narrowed to user content, only the location of the Keys library counts.
    manager->collectLocatedLibraryFamilies(names, kUserContent, false);
    EXPECT_EQ(listTextsOf(names), (std::vector<std::string>{"Keys"}));

    // Drums 1 is factory located, Drums 2 located by an additional product.
    names.removeAll();
    // With true a location by an additional product does not count, so Drums 2 is unlocated and
    // brings its family in, although Drums 1 is located.
    manager->collectUnlocatedLibraryFamilies(names, true, false);
    EXPECT_EQ(listTextsOf(names), (std::vector<std::string>{"Drums", "Keys"}));
    names.removeAll();
    // With false that location counts too, so both Drums libraries are located and the family
    // drops out. Keys stays in both lists, as a user location does not make it located here.
    manager->collectUnlocatedLibraryFamilies(names, false, false);
    EXPECT_EQ(listTextsOf(names), (std::vector<std::string>{"Keys"}));
}

} // namespace
} // namespace Quelmarsh::QmMedia
