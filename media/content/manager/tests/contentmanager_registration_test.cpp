/*
 * Registers content folders and checks three results side by side: the log text, the calls
 * recorded in deciding.log, and the number of application locations. A registration passes several
 * gates in turn: the content type, the kind of path, and whether the path lies in a library or is
 * temporary. After them comes the choice between including the folder and checking for new
 * plug-ins. Each gate that ends the work early leaves its own ending in the log. Taking the log
 * texts also empties the log, so every comparison sees just what was written since the last one.
 */
#include "cm/cmstring.h"
#include "media/content/manager/tests/registration_testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;
using Lines = std::vector<std::string>;

// The refusal is logged with all arguments so the caller can be traced; action 6 appears as its
// two flag names. Nothing is appended, and the path's count stays at 1.
TEST_F(RegistrationTest, AnyContentIsRefusedWithTheWholeEntry)
{
    auto kit = folderPath("Kit");
    registerPath(kit.get(), kAnyContent, u"Qyx3 Presets", 6, 3, u"Fam");
    EXPECT_EQ(log.takeTexts(),
              Lines{"ContentManager:: registerContent: [ContentType: Any    ] [MediaTypeName: Qyx3 Presets] "
                    "[ScanAction: kQuickRescan kFinishScanNow ] [Version: 3] [Library Family: Fam] [Path: " +
                    kit->toUtf8String() + "]  ... kAnyContent not allowed ... ERROR\n"});
    EXPECT_EQ(locationCount(), 0);
    EXPECT_EQ(deciding.log, Lines{});
    EXPECT_EQ(kit->getRefCount(), 1);
}

TEST_F(RegistrationTest, RefusedPathsLogTheirErrorAndAppendNothing)
{
    // Each of the first two paths breaks one condition: this one is not marked as a folder, the
    // next is a folder but not an FNPath.
    auto file = nativePath(folder / "kit.wav");
    Ref<FPath> plain(new FPath(u"/tmp/Kit", kPathFolder));
    // Neither "%s" nor "%n" may be read as a format.
    auto missing = folderPath("kit %s%n", false);
    // The last two rows use the same missing folder. It is skipped only while
    // gOnlyRegisteredContent is set; otherwise a folder that does not exist is registered and
    // announced like any other.
    const struct
    {
        FPath* path;
        bool onlyRegistered;
        const char8* message;
        int32 appended;
    } cases[] = {
        {file.get(), false, "path not folder ... ERROR\n", 0},
        {plain.get(), false, "path not FNPath ... ERROR\n", 0},
        {missing.get(), true, "folder does not exist, SKIPPED\n", 0},
        {missing.get(), false, "registered as application content ...trigger Varnhold include ... DONE.\n",
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        gOnlyRegisteredContent = c.onlyRegistered;
        const int32 before = locationCount();
        const size_t calls = deciding.log.size();
        const int32 references = c.path->getRefCount();
        registerPath(c.path, kFactoryContent, u"Loops", kForceRescan);
        EXPECT_EQ(log.takeTexts(),
                  Lines{head(kFactoryContent, "Loops", kForceRescan, 1, "Fam", c.path->toUtf8String()) +
                        c.message});
        EXPECT_EQ(locationCount(), before + c.appended);
        // Service calls and the extra reference on the path must appear exactly when a location
        // was appended, which ties the three results together.
        EXPECT_EQ(deciding.log.size() > calls, c.appended == 1);
        EXPECT_EQ(c.path->getRefCount(), references + c.appended);
    }

    // A null path returns before anything is logged, unlike the refusals above.
    manager->registerContent(kFactoryContent, u"Loops", nullptr, 0, 1, nullptr);
    EXPECT_EQ(log.takeTexts(), Lines{});
}

// Whether the folder itself is scanned; otherwise the plug-in check runs.
TEST_F(RegistrationTest, TheFolderIsIncludedOnlyWhenItsContentMayBeNew)
{
    // The rows fix the order of the rules. kDoNotScan beats everything, then kForceRescan beats a
    // completed scan. During the initial scan the scan state decides, whatever the version. After
    // it, a first run includes the folder, and otherwise the version does: saved 3 and registered
    // 3 is left out, while 3 to 4, or nothing saved, is included.
    const struct
    {
        const char8* name;
        uint32 action;
        bool initial;
        ScanState state;
        Startup startup;
        int32 savedVersion; // 0: not saved
        int32 version;
        bool included;
    } cases[] = {
        {"do not scan", kDoNotScan, true, kNotScanned, Startup::kFirstRun, 0, 3, false},
        {"forced though scanned", kForceRescan, true, kCompletelyScanned, Startup::kStoredBefore, 3, 3, true},
        {"initial, scanned", 0, true, kCompletelyScanned, Startup::kFirstRun, 0, 3, false},
        {"initial, scanning", 0, true, kScanning, Startup::kStoredBefore, 3, 3, true},
        {"first run", 0, false, kCompletelyScanned, Startup::kFirstRun, 3, 3, true},
        {"same version", 0, false, kNotScanned, Startup::kStoredBefore, 3, 3, false},
        {"newer version", 0, false, kNotScanned, Startup::kStoredBefore, 3, 4, true},
        {"not saved", 0, false, kNotScanned, Startup::kStoredBefore, 0, 3, true},
        {"no start-up record, same version", 0, false, kNotScanned, Startup::kNone, 3, 3, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new manager per row starts without locations, so the count below is 1 each time. It
        // also has no log writer until one is set.
        manager = makeManager();
        manager->setLogWriter(&log);
        deciding.log.clear();
        deciding.initial = c.initial;
        deciding.scanState = c.state;
        // The record of the previous row must go before startUp runs, or the row with
        // Startup::kNone would still find one.
        StartupInformation::shutDown();
        gDefaultPool->removeGroup(StartupInformation::kGroup);
        startUp(c.startup);
        auto loops = folderPath("Loops");
        // The version comparison needs an earlier location for the same folder; leaving it out is
        // the "not saved" case.
        if (c.savedVersion) restoreLocation(loops.get(), c.savedVersion);

        registerPath(loops.get(), kFactoryContent, u"Loops", c.action, c.version);
        const std::string path = loops->toUtf8String();
        // A folder that is not included leads to the plug-in check, but only with a start-up
        // record. Without one the log goes straight to "DONE.".
        const std::string outcome = c.included                    ? "trigger Varnhold include ... "
                                    : c.startup != Startup::kNone ? "check new available plugins ... "
                                                                  : "";
        EXPECT_EQ(log.takeTexts(), Lines{head(kFactoryContent, "Loops", c.action, c.version, "Fam", path) +
                                         "registered as application content ..." + outcome + "DONE.\n"});
        // neverHide is expected whether or not the folder is included, and before the include.
        Lines expected{"neverHide " + path};
        if (c.included) expected.push_back("include " + path + " 100101");
        EXPECT_EQ(deciding.log, expected);
        EXPECT_EQ(locationCount(), 1);
    }
}

// The digits after an included path are its switches. Compared with 100101 for a plain factory
// folder, kFinishScanNow sets the third and kQuickRescan the fifth, giving 101111. The last digit
// is 1 for factory and 0 for user content. User folders are also watched, before they are
// included.
TEST_F(RegistrationTest, ScanActionAndContentTypeSetTheIncludeSwitches)
{
    auto factory = folderPath("Factory");
    auto user = folderPath("User");
    registerPath(factory.get(), kFactoryContent, u"Loops", kQuickRescan | kFinishScanNow);
    registerPath(user.get(), kUserContent, u"Loops", kForceRescan);
    EXPECT_EQ(deciding.log,
              (Lines{"neverHide " + factory->toUtf8String(), "include " + factory->toUtf8String() + " 101111",
                     "neverHide " + user->toUtf8String(), "watchPath " + user->toUtf8String(),
                     "include " + user->toUtf8String() + " 100100"}));

    const auto* location = static_cast<ContentLocation*>(manager->getApplicationContentLocations().at(0));
    EXPECT_EQ(location->getContentType(), kFactoryContent);
    EXPECT_EQ(utf8Of(location->getMediaTypeName()), "Loops");
    EXPECT_EQ(location->getVersion(), 1);
    // The location keeps the very path object it was given, not a copy.
    EXPECT_EQ(location->getPath(), factory.get());
    EXPECT_EQ(factory->getRefCount(), 2) << "the location holds the path";
}

// For preset content, the check looks in the registered folder for a subfolder named after maker
// and plug-in, such as Presets/Maker/Synth. Other media types run the check without looking for
// folders.
TEST_F(RegistrationTest, NewPluginsHavePresetFoldersIncludedOnlyForPresets)
{
    startUp(Startup::kStoredBefore, {{"Maker", "Synth"}, {"Other", "Gone"}});
    auto presets = folderPath("Presets");
    // Only one of the two plug-ins gets a folder on disk, so a single call shows both the include
    // and the message for a missing folder.
    std::filesystem::create_directories(folder / "Presets/Maker/Synth");
    const std::string path = presets->toUtf8String();
    const std::string found = nativePath(folder / "Presets/Maker/Synth", kPathFolder)->toUtf8String();
    const std::string gone = nativePath(folder / "Presets/Other/Gone", kPathFolder)->toUtf8String();

    // kDoNotScan keeps the preset folder itself from being included and so leads to the plug-in
    // check. kQuickRescan still reaches the include of the plug-in's folder, where the fifth digit
    // is set; the second digit is set in this kind of include alone.
    registerPath(presets.get(), kFactoryContent, u"Qyx3 Presets", kDoNotScan | kQuickRescan);
    EXPECT_EQ(log.takeTexts(),
              Lines{head(kFactoryContent, "Qyx3 Presets", kDoNotScan | kQuickRescan, 1, "Fam", path) +
                    "registered as application content ...check new available plugins ... "
                    "trigger Varnhold include for " +
                    found + " ... folder does not exist: " + gone + " ... DONE.\n"});
    EXPECT_EQ(deciding.log, (Lines{"neverHide " + path, "include " + found + " 110111"}));

    deciding.log.clear();
    registerPath(presets.get(), kFactoryContent, u"Qyx3 Loops", kDoNotScan);
    EXPECT_EQ(log.takeTexts(),
              Lines{head(kFactoryContent, "Qyx3 Loops", kDoNotScan, 1, "Fam", path) +
                    "registered as application content ...check new available plugins ... DONE.\n"});
    EXPECT_EQ(deciding.log, Lines{"neverHide " + path});
}

TEST_F(RegistrationTest, ContentInsideALibraryOrTemporaryIsRecordedButNotAnnounced)
{
    const FUID id = idOf(7, 7);
    Ref<Content> library = closedLibrary("/lib/drums.qyxsound", id, {{ArchiveInfo::kLongName, "Drum Kit"}});
    // The added reference is for the map, so the test's Ref can release its own.
    library->addRef();
    manager->getQyxSoundLibraries().insert(library.get());
    // The path names the library by the digits of its id. The library must already be in the map,
    // since the message shows its long name.
    auto inside = nativePath("qyxsound://" + idDigits(id) + "/Presets", kPathFolder);
    auto temporary = folderPath("Temporary");
    const struct
    {
        FPath* path;
        int32 type;
        const char8* message;
    } cases[] = {
        {inside.get(), kFactoryContent, "import obsolete for: Drum Kit ... DONE\n"},
        {temporary.get(), kTmpFactoryContent, "temporary factory content ... DONE\n"},
        {temporary.get(), kTmpAddProductContent, "temporary application content ... DONE\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        const int32 before = locationCount();
        // kForceRescan would normally cause an include, so the empty service log below comes from
        // the path or the type and not from the action.
        registerPath(c.path, c.type, u"Loops", kForceRescan);
        EXPECT_EQ(log.takeTexts(),
                  Lines{head(c.type, "Loops", kForceRescan, 1, "Fam", c.path->toUtf8String()) +
                        "registered as application content ..." + c.message});
        EXPECT_EQ(locationCount(), before + 1);
    }
    EXPECT_EQ(deciding.log, Lines{});
}

TEST_F(RegistrationTest, WithoutAnnouncingTheLocationIsStillRecorded)
{
    auto loops = folderPath("Loops");
    // With announcing switched off, the plug-in check is skipped along with the include, and not
    // even neverHide is called.
    gUseVarnhold = false;
    registerPath(loops.get(), kFactoryContent, u"Loops", kForceRescan);
    EXPECT_EQ(log.takeTexts(),
              Lines{head(kFactoryContent, "Loops", kForceRescan, 1, "Fam", loops->toUtf8String()) +
                    "registered as application content ...DONE.\n"});

    // No service, and no log writer: the registration runs the same, silently.
    gUseVarnhold = true;
    setBackendVarnhold(nullptr);
    // The new manager has no log writer and no locations, so the count of 1 comes from this
    // registration alone.
    manager = makeManager();
    registerPath(loops.get(), kFactoryContent, u"Loops", kForceRescan);
    EXPECT_EQ(locationCount(), 1);
    EXPECT_EQ(log.takeTexts(), Lines{});
    EXPECT_EQ(deciding.log, Lines{});
}

TEST_F(RegistrationTest, EveryPathOfAListIsRegisteredInOrder)
{
    auto first = folderPath("First");
    auto second = folderPath("Second");
    CmArray paths;
    // An owning array releases its elements, so each path gets a reference for it first. The
    // string below has no other owner and hands over its initial one.
    paths.setOwnership(CmContainer::kOwned);
    for (FPath* path : {static_cast<FPath*>(first.get()), static_cast<FPath*>(second.get())})
    {
        path->addRef();
        paths.add(path);
    }
    paths.add(new CmString(String("not a path")));

    manager->registerContents(kUserContent, u"Loops", &paths, kForceRescan, 2, nullptr);
    const Lines texts = log.takeTexts();
    // Three elements give two log entries: the string is passed over without a message and without
    // stopping the loop.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].find("[Path: " + first->toUtf8String() + "]") != std::string::npos);
    EXPECT_TRUE(texts[1].find("[Path: " + second->toUtf8String() + "]") != std::string::npos);
    EXPECT_EQ(locationCount(), 2);
    EXPECT_EQ(first->getRefCount(), 3) << "the test, the list and the location";

    // A null list is accepted and does nothing, just as a null path is in registerContent.
    manager->registerContents(kUserContent, u"Loops", nullptr, 0, 1, nullptr);
    EXPECT_EQ(log.takeTexts(), Lines{});
}

} // namespace
} // namespace Quelmarsh::QmMedia
