/*
 * Checks how FNewArchive saves, loads, renames and removes an object as a .bin file. Each test
 * redirects the application paths into its own temporary folder, so saves go to a private
 * preferences folder and the shipped files come from a private contents folder. The failure test
 * uses an object that refuses to be stored, and then native calls that lead the new file to a full
 * device. Both times the previous file must survive byte for byte.
 */
#include "cm/cmarray.h"
#include "cm/cmstring.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/fnewarchive.h"
#include "framework/streams/fstream.h"
#include "system/info/applicationpaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;
namespace fs = std::filesystem;

// Preferences and Contents folders of their own for each test.
class ObjectFiles : public ::testing::Test
{
protected:
    // The two folders are just named here, not created. The first save makes the preferences
    // folder, and the test that needs shipped files makes the contents folder.
    ObjectFiles()
    {
        System::ApplicationPaths paths;
        paths.preferencesPath = prefs = folder / "prefs";
        paths.contentsPath = contents = folder / "App.bundle/Contents";
        previous = System::replaceApplicationPaths(paths);
    }
    // Runs before the members are destroyed, so the old paths are back before the temporary folder
    // goes.
    ~ObjectFiles() override { System::replaceApplicationPaths(previous); }

    static void fill(CmArray& array, std::initializer_list<const char*> texts)
    {
        array.setOwnership(CmContainer::kOwned);
        for (const char* text : texts)
            array.add(new CmString(text));
    }
    // The cast is unchecked, so the array must hold nothing but CmString objects.
    static std::vector<std::string> textsOf(CmArray& array)
    {
        std::vector<std::string> texts;
        for (int32 i = 0; i < array.getCount(); ++i)
            texts.push_back(static_cast<CmString*>(array.at(i))->text8());
        return texts;
    }
    std::set<std::string> namesIn(const std::string& path) const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.insert(entry.path().filename().string());
        return names;
    }

    TemporaryFolder folder;
    std::string prefs;
    std::string contents;
    System::ApplicationPaths previous;
};

// Stores what it is told to, then refuses.
class HalfStore : public CmObject
{
public:
    // Four bytes have gone out by the time it answers false, so the save has to discard a file it
    // has already begun.
    bool store(FArchive* archive) override
    {
        archive->getStream()->writeInt32(7);
        return false;
    }
};

// Opens every file whose name ends in ".new" on the full device.
class FullDisk : public NativeFiles::INativeCalls
{
public:
    int open(const char* path, int flags, mode_t permissions) override
    {
        const std::string text(path);
        // Opening succeeds and the failure comes with the write, where Linux reports ENOSPC for
        // this device. Other files open as usual, so the earlier scans.bin stays readable.
        if (text.ends_with(".new")) return ::open("/dev/full", O_RDWR | O_CLOEXEC);
        return ::open(path, flags, permissions);
    }
    void localTimeOfDay(int& hour, int& minute, int& second) override { hour = minute = second = 0; }
};

TEST_F(ObjectFiles, AContainerOfStringsTravelsThroughItsBinFile)
{
    CmArray saved;
    fill(saved, {"one", "two"});
    ASSERT_TRUE(FNewArchive::saveObjectFile(u"scans", &saved));

    const std::string file = prefs + "/scans.bin";
    EXPECT_EQ(namesIn(prefs), std::set<std::string>{"scans.bin"});
    struct stat status = {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // Preferences are private to the user: no access for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // No header, no class part: the array's growth step, ownership flag and count,
    // then the first element's reference (an ancestor record).
    EXPECT_EQ(readFile(file).substr(0, 14), std::string("\x0A\0\0\0\x01\0\x02\0\0\0\xFE\xFF\xFF\xFF", 14));

    CmArray loaded;
    ASSERT_TRUE(FNewArchive::loadObjectFile(u"scans", &loaded));
    EXPECT_EQ(textsOf(loaded), (std::vector<std::string>{"one", "two"}));

    EXPECT_TRUE(FNewArchive::fileExists(u"scans"));
    EXPECT_TRUE(FNewArchive::renameFile(u"scans", u"older"));
    EXPECT_EQ(namesIn(prefs), std::set<std::string>{"older.bin"});
    EXPECT_TRUE(FNewArchive::removeFile(u"older"));
    EXPECT_FALSE(FNewArchive::fileExists(u"older"));
}

TEST_F(ObjectFiles, TheShippedFileIsReadWhenTheUserHasNone)
{
    CmArray shipped;
    fill(shipped, {"factory"});
    // Saves the file the normal way and then moves it to the contents folder, which leaves the
    // preferences without one and forces the load to fall back.
    ASSERT_TRUE(FNewArchive::saveObjectFile(u"scans", &shipped));
    fs::create_directories(contents);
    fs::rename(prefs + "/scans.bin", contents + "/scans.bin");

    CmArray loaded;
    ASSERT_TRUE(FNewArchive::loadObjectFile(u"scans", &loaded));
    EXPECT_EQ(textsOf(loaded), std::vector<std::string>{"factory"});
    CmArray nothing;
    EXPECT_FALSE(FNewArchive::loadObjectFile(u"missing", &nothing));
}

TEST_F(ObjectFiles, AFailedSaveKeepsThePreviousFileAndLeavesNoOther)
{
    CmArray saved;
    fill(saved, {"kept"});
    ASSERT_TRUE(FNewArchive::saveObjectFile(u"scans", &saved));
    const std::string before = readFile(prefs + "/scans.bin");

    HalfStore refusing;
    EXPECT_FALSE(FNewArchive::saveObjectFile(u"scans", &refusing));
    // Neither a half-written file nor one under a temporary name may remain beside the old one.
    EXPECT_EQ(namesIn(prefs), std::set<std::string>{"scans.bin"});
    EXPECT_EQ(readFile(prefs + "/scans.bin"), before);

    // The write itself fails when the buffer goes out.
    FullDisk full;
    NativeFiles::INativeCalls* previousCalls = NativeFiles::replaceNativeCalls(&full);
    CmArray bigger;
    fill(bigger, {"lost"});
    // An EXPECT and not an ASSERT, because an early return would skip the line that puts the
    // previous calls back and leave a pointer to the destroyed full.
    EXPECT_FALSE(FNewArchive::saveObjectFile(u"scans", &bigger));
    NativeFiles::replaceNativeCalls(previousCalls);
    EXPECT_EQ(namesIn(prefs), std::set<std::string>{"scans.bin"});
    EXPECT_EQ(readFile(prefs + "/scans.bin"), before);
}

} // namespace
} // namespace Quelmarsh
