/*
 * Checks what ContentManager does about libraries that its restored state knows but that are no
 * longer available. A restored library whose identity is not among the available ones is missing,
 * and may then be ignored, dropped, looked up or removed as uninstalled. The tests fill the maps
 * directly, mainly with closed records of files that do not exist, run one step and read the maps
 * and service.log. They work on the process-wide manager, because the lookup of missing contents
 * answers for that one whichever manager is asked.
 */
#include "media/content/manager/tests/recordingupdates.h"
#include "media/content/manager/tests/startup_testsupport.h"

#include "framework/services/testing/linerecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;
namespace fs = std::filesystem;

const FUID kFirst = idOf(0x11, 0x01);
const FUID kSecond = idOf(0x22, 0x02);
const FUID kThird = idOf(0x33, 0x03);

// The process-wide manager on an empty machine, its maps filled by each test.
class MissingLibraries : public StartupTest
{
protected:
    // Calls made to the service while the instance starts up are cleared, so a test sees those it
    // causes itself.
    MissingLibraries() : manager(*ContentManager::instance()) { service.log.clear(); }

    // A record of a file that is not there, held by the map.
    Content* put(ContentMap& map, const FUID& id, const DescriptionFields& fields = {})
    {
        Content* content = closedLibrary(("/gone/" + idDigits(id) + ".qyxsound").c_str(), id, fields).release();
        // Unlike insert on these maps, which takes over the caller's reference, insertReferenced
        // adds one for the map.
        EXPECT_TRUE(map.insertReferenced(content));
        content->release(); // the map keeps its own
        // The pointer is borrowed: it is good only while a map or another holder keeps the record.
        return content;
    }
    std::string excludeLine(const FUID& id) const { return "exclude qyxsound://" + idDigits(id) + " 11"; }

    ContentManager& manager;
};

TEST_F(MissingLibraries, ASubstitutedLibraryLeavesTheAvailableAndRestoredOnes)
{
    // The first library names the second as the one it substitutes, so it is the second that has
    // to go.
    put(manager.getQyxSoundLibraries(), kFirst, {{ArchiveInfo::kSubstitute, idDigits(kSecond)}});
    put(manager.getQyxSoundLibraries(), kSecond);
    put(manager.getQyxSoundLibraries(), kThird);
    put(manager.getRestoredLibraries(), kSecond);

    manager.dropSubstitutedLibraries();
    EXPECT_EQ(idsOf(manager.getQyxSoundLibraries()),
              (std::vector<std::string>{idDigits(kFirst), idDigits(kThird)}));
    EXPECT_TRUE(manager.getRestoredLibraries().isEmpty());
    // The second would count as missing here if it had left the available libraries but not the
    // restored ones.
    EXPECT_FALSE(manager.checkMissingLibraries(false));
}

TEST_F(MissingLibraries, AChangedVersionOrFileTimeMarksTheAvailableLibrary)
{
    struct Case
    {
        const char8* name;
        const char8* restoredVersion;
        bool touched;
        bool changed;
    };
    // Each step restores a record from one pack and then rewrites the file as 2.0. Version 1.0
    // differs from that, and 1.10 cannot be read, which counts as a change too.
    for (const Case& step : {Case{"same", "2.0", false, false}, Case{"version", "1.0", false, true},
                             Case{"time", "2.0", true, true}, Case{"unreadable", "1.10", false, true}})
    {
        SCOPED_TRACE(step.name);
        // The manager lives on from step to step, so its maps and its changed mark have to be put
        // back first.
        manager.getRestoredLibraries().clear();
        manager.getQyxSoundLibraries().clear();
        manager.setLibrariesChanged(false);
        const std::string path = folder / (std::string(step.name) + ".qyxsound");
        writePack(path, kFirst, step.restoredVersion);
        restoreLibraryOf(manager, path);
        const auto recorded = fs::last_write_time(path);
        writePack(path, kFirst, "2.0");
        // Rewriting the file moves its time. It is set back to the recorded one, or every step
        // would look touched; the time step is set ten seconds later on purpose.
        fs::last_write_time(path, step.touched ? recorded + std::chrono::seconds(10) : recorded);
        Ref<Content> available(Content::create(nativePath(path).get()));
        ASSERT_NE(available, nullptr);
        // This reference is for the map, which takes it over; the Ref keeps the content readable
        // after the call.
        available->addRef();
        manager.getQyxSoundLibraries().insert(available.get());

        manager.resolveRestoredLibraries();
        EXPECT_EQ(available->isChanged(), step.changed);
        EXPECT_EQ(manager.getLibrariesChanged(), step.changed);
        EXPECT_TRUE(manager.getIgnoredLibraries().isEmpty());
    }
}

TEST_F(MissingLibraries, MissingLibrariesAreIgnoredOrDroppedButOptionalHiddenOnesAreNotMissing)
{
    // Neither optional nor browseable: being hidden alone does not excuse a library, so this one
    // is missing.
    put(manager.getRestoredLibraries(), kFirst,
        {{ArchiveInfo::kOptional, "0"}, {ArchiveInfo::kBrowseable, "0"}});
    // Optional and hidden together mean that its absence is accepted, so it stays restored and is
    // not ignored.
    put(manager.getRestoredLibraries(), kSecond,
        {{ArchiveInfo::kOptional, "1"}, {ArchiveInfo::kBrowseable, "0"}});
    put(manager.getRestoredLibraries(), kThird);
    put(manager.getIgnoredLibraries(), kThird);
    // The third is missing as well and already ignored, but its id is on the dropped list, which
    // takes it out of both maps.
    ContentManager::addDroppedLibraryGuid(idDigits(kThird).c_str());

    manager.resolveRestoredLibraries();
    EXPECT_EQ(idsOf(manager.getIgnoredLibraries()), std::vector<std::string>{idDigits(kFirst)});
    EXPECT_EQ(idsOf(manager.getRestoredLibraries()),
              (std::vector<std::string>{idDigits(kFirst), idDigits(kSecond)}));
    // Dropping a library withdraws it from the service, while ignoring one makes no call.
    EXPECT_EQ(service.log, std::vector<std::string>{excludeLine(kThird)});
    EXPECT_FALSE(manager.getLibrariesChanged());

    // Resolving again changes nothing: an ignored library is not ignored twice.
    manager.resolveRestoredLibraries();
    EXPECT_EQ(manager.getIgnoredLibraries().size(), 1);
}

TEST_F(MissingLibraries, TheCheckCountsBrowseableOnesAndRejectedOnesWhenAsked)
{
    // With true the check counts browseable libraries alone, so this hidden one is missing for
    // false and not for true.
    put(manager.getRestoredLibraries(), kFirst, {{ArchiveInfo::kBrowseable, "0"}});
    EXPECT_TRUE(manager.checkMissingLibraries(false));
    EXPECT_FALSE(manager.checkMissingLibraries(true));

    // Without a browseable field a library counts as browseable, and the check with true now finds
    // one.
    put(manager.getRestoredLibraries(), kSecond);
    put(manager.getRejectedLibraries(), kSecond);
    EXPECT_TRUE(manager.checkMissingLibraries(true));
    // With the flag on, a library in the rejected map is no longer counted. The first is hidden,
    // so nothing is left to report.
    gCheckRejectedLibraries = true;
    EXPECT_FALSE(manager.checkMissingLibraries(true));
}

TEST_F(MissingLibraries, TheLookupAnswersOnlyMissingLibraries)
{
    Content* missing = put(manager.getRestoredLibraries(), kFirst);
    put(manager.getRestoredLibraries(), kSecond);
    // This is a separate record from the one above; the shared identity is what makes the library
    // available.
    put(manager.getQyxSoundLibraries(), kSecond);

    EXPECT_EQ(manager.getMissingContent(kFirst), missing);
    EXPECT_EQ(manager.getMissingContent(kSecond), nullptr);
    EXPECT_EQ(manager.getMissingContent(kThird), nullptr);
    // A manager of its own still answers for the process-wide one.
    Ref<ContentManager> other = makeManager();
    EXPECT_EQ(other->getMissingContent(kFirst), missing);

    // A plain file path names no archive, so there is no identity to look up.
    auto plain = nativePath("/gone/file");
    EXPECT_EQ(manager.getMissingContentOfPath(plain.get()), nullptr);
    // The identity is the part between the scheme and the path inside the archive.
    auto inArchive = nativePath("qyxsound://" + idDigits(kFirst) + "/Samples/kick.wav");
    EXPECT_EQ(manager.getMissingContentOfPath(inArchive.get()), missing);
}

// Libraries of files below and away from the content roots.
class UninstalledContent : public MissingLibraries
{
protected:
    UninstalledContent()
    {
        manager.setLogWriter(&log);
        linked = put(manager.getRestoredLibraries(), kFirst);
        fs::create_directories(userSupport() + "/Qyx Sound Linked");
        // The link dangles, as its target does not exist. What counts is the file it names, which
        // is the path of the first record.
        fs::create_symlink(linked->getPath()->toUtf8String(),
                           userSupport() + "/Qyx Sound Linked/lib.qyxsound");
        put(manager.getRestoredLibraries(), kSecond);
        put(manager.getIgnoredLibraries(), kSecond);
        // Hidden but not optional, so it is removed like the second library, only without a call
        // to the service.
        put(manager.getRestoredLibraries(), kThird,
            {{ArchiveInfo::kBrowseable, "0"}, {ArchiveInfo::kOptional, "0"}});
    }

    // The manager must stop writing to the recorder before this member is destroyed.
    ~UninstalledContent() override { manager.setLogWriter(nullptr); }

    LineRecorder log;
    Content* linked;
};

TEST_F(UninstalledContent, OnlyLibrariesReachedThroughALinkBelowARootSurvive)
{
    manager.removeUninstalledContent();
    // The second and third have no link below a root that leads to their files, and the second
    // leaves the ignored libraries too.
    EXPECT_EQ(idsOf(manager.getRestoredLibraries()), std::vector<std::string>{idDigits(kFirst)});
    EXPECT_TRUE(manager.getIgnoredLibraries().isEmpty());
    // Only the browseable one is withdrawn from the media service.
    EXPECT_EQ(service.log, std::vector<std::string>{excludeLine(kSecond)});
}

TEST_F(UninstalledContent, ARelativeLinkCountsFromItsFolder)
{
    // The link to the first library goes, so this time the first is removed and the second
    // survives.
    fs::remove(userSupport() + "/Qyx Sound Linked/lib.qyxsound");
    // Up to the root from the link's folder, then down to the second library's file.
    const std::string linkFolder = userSupport() + "/Qyx Sound Linked";
    std::string up;
    // One step up for each part of the folder's path: /a/b/c gives ../../../, and adding gone/
    // then leads to /gone/.
    for (const auto& part : fs::path(linkFolder).relative_path())
        if (!part.empty()) up += "../";
    fs::create_symlink(up + "gone/" + idDigits(kSecond) + ".qyxsound", linkFolder + "/other.qyxsound");
    manager.removeUninstalledContent();
    EXPECT_EQ(idsOf(manager.getRestoredLibraries()), std::vector<std::string>{idDigits(kSecond)});
}

TEST_F(UninstalledContent, ARootThatCannotBeWalkedKeepsEveryLibrary)
{
    // The folder that cannot be listed lies below the root, so a failure deeper in the walk has to
    // count as well.
    UnlistableFolders unlistable({userSupport() + "/Qyx Sound Linked"});
    manager.removeUninstalledContent();
    // An unfinished walk cannot tell an uninstalled library from one it did not reach, so nothing
    // is removed and the service is not called.
    EXPECT_EQ(manager.getRestoredLibraries().size(), 3);
    EXPECT_EQ(manager.getIgnoredLibraries().size(), 1);
    EXPECT_TRUE(service.log.empty());
    const std::vector<std::string> lines = log.takeTexts();
    // The failure is told to the log writer, and once only.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not be walked"), std::string::npos) << lines[0];
}

} // namespace
} // namespace Quelmarsh::QmMedia
