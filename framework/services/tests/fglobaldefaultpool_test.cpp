/*
 * Checks the MD5 code and the pool that keeps default groups on disk, either together in
 * Defaults.xml or as one file per group in a Defaults folder, named by the digest of the group
 * name. The file tests share a fixture that gives each its own preferences folder and clears the
 * process-wide vetoes. Their usual path is to apply the auto-savers, fill groups, save, and then
 * load into a second pool, so that the values found must have come from disk.
 */
#include "base/classfactory.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/services/md5.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/tests/scopedpreferences.h"
#include "framework/streams/tests/xmltestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace Quelmarsh
{
namespace
{

namespace fs = std::filesystem;

// Gives two lower-case digits per byte and keeps leading zeros, so byte 7 becomes "07" and a
// digest always has 32 digits. The buffer of three holds the pair and its NUL.
std::string hexOf(const Md5Digest& digest)
{
    std::string text;
    for (uint8 byte : digest)
    {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

TEST(Md5, MatchesTheReferenceDigests)
{
    struct Case
    {
        std::string text;
        const char* digest;
    };
    // The last text has 80 characters, more than one 64-byte MD5 block, so it takes the path over
    // several blocks; the shorter texts fit in one.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
    {
        String text;
        text.assign(c.text.c_str());
        EXPECT_EQ(hexOf(md5Digest(text)), c.digest) << c.text;
        // The streaming form, fed in uneven pieces.
        Md5Context* context = md5Create();
        // The 80 characters go in as eleven pieces of 7 and one of 3. As 64 is no multiple of 7,
        // the piece at 63 crosses the block boundary and tests the buffering between calls.
        for (size_t at = 0; at < c.text.size(); at += 7)
            md5Update(context, c.text.data() + at, int32(std::min<size_t>(7, c.text.size() - at)));
        // An update of length 0 must leave the digest unchanged, whatever the pointer shows.
        md5Update(context, "ignored", 0);
        EXPECT_EQ(hexOf(md5Final(context)), c.digest);
        md5Delete(context);
    }
}

TEST(GlobalDefaultPool, GroupFileNamesAreUpperCaseDigests)
{
    EXPECT_EQ(std::u16string(FGlobalDefaultPool::groupFileName("").text16()),
              u"D41D8CD98F00B204E9800998ECF8427E");
    // The same digest as above, but in upper case. On a file system that tells case apart,
    // changing the case here would leave existing group files unfound.
    EXPECT_EQ(std::u16string(FGlobalDefaultPool::groupFileName("abc").text16()),
              u"900150983CD24FB0D6963F7D28E17F72");
}

TEST(GlobalDefaultPool, IsTheProcessPoolBehindThePoolIds)
{
    ASSERT_NE(gDefaultPool, nullptr);
    for (const FUID* id : {&IDefaultPool::iid, &IDefaultPool2::iid, &IDefaultPool3::iid})
    {
        // Each id is answered with the one existing pool instead of a new object, so nothing is
        // released here.
        FUnknown* made = ClassFactory::instance()->createObject(id);
        EXPECT_EQ(made, static_cast<FUnknown*>(gDefaultPool->asInterface()));
    }
    // The count answered is still 1 after the three requests above: handing out the process pool
    // does not add up references.
    EXPECT_EQ(gDefaultPool->addRef(), 1u);
    EXPECT_STREQ(gDefaultPool->isA(), "FGlobalDefaultPool");
}

class GlobalPoolFiles : public ::testing::Test
{
protected:
    // The vetoes are static, so one left set by a test that ended early would otherwise make later
    // saves or loads fail.
    void SetUp() override
    {
        Testing::runXmlStartup();
        FGlobalDefaultPool::setSaveVeto(nullptr);
        FGlobalDefaultPool::setLoadVeto(nullptr);
    }

    // Builds the path a group's file must have; "abc" gives
    // Defaults/900150983CD24FB0D6963F7D28E17F72.xml.
    std::string groupFile(const char8* name) const
    {
        String digest = FGlobalDefaultPool::groupFileName(name);
        digest.toMultiByte();
        return preferences.prefs(std::string("Defaults/") + digest.text8() + ".xml");
    }

    // The test framework builds a new fixture for each test, so no test sees the files of another.
    Testing::ScopedPreferences preferences;
};

TEST_F(GlobalPoolFiles, SaveWritesNothingBeforeTheAutoSaversAreApplied)
{
    FGlobalDefaultPool pool;
    pool.getDefaults("G", 0, true)->setInt("k", 1);
    // Until applyAutoSavers has run, save answers false and touches no file. The other tests that
    // save therefore call it first.
    EXPECT_FALSE(pool.save());
    EXPECT_FALSE(fs::exists(preferences.prefs("Defaults.xml")));
    ASSERT_TRUE(pool.applyAutoSavers());
    ASSERT_TRUE(pool.save());
    EXPECT_TRUE(fs::exists(preferences.prefs("Defaults.xml")));
}

TEST_F(GlobalPoolFiles, SingleFileLoadMarksTheExtraction)
{
    {
        // The inner block ends the saving pool before the loading one is made.
        FGlobalDefaultPool pool;
        pool.applyAutoSavers();
        pool.getDefaults("G", 2, true)->setString16("s", u"value");
        ASSERT_TRUE(pool.save());
    }
    FGlobalDefaultPool pool;
    ASSERT_TRUE(pool.load());
    EXPECT_TRUE(pool.wasExtracted());
    ASSERT_NE(pool.getDefaults("G", 2, false), nullptr);
    EXPECT_EQ(std::u16string(pool.getDefaults("G", 2, false)->getString16("s")), u"value");
    // Loading sets the mark to 1 in a group of the pool itself, in memory. It reaches the file
    // with the next save, which the migration test below relies on.
    EXPECT_EQ(pool.getDefaults(FGlobalDefaultPool::kPoolGroup, 0, false)
                  ->getInt(FGlobalDefaultPool::kExtractedMark),
              1);
}

TEST_F(GlobalPoolFiles, PerGroupSaveWritesGroupsWithValuesAndDropsTheSingleFile)
{
    FGlobalDefaultPool single;
    single.applyAutoSavers();
    single.getDefaults("Old", 0, true)->setInt("k", 1);
    // Writes a single file first, so that the per-group save has one to drop.
    ASSERT_TRUE(single.save());

    FGlobalDefaultPool pool;
    pool.setPerGroupFiles(true);
    pool.applyAutoSavers();
    pool.getDefaults("Full", 1, true)->setInt("k", 3);
    pool.getDefaults("Empty", 0, true);
    pool.getDefaults("Gone", 0, true)->setInt("k", 2);
    ASSERT_TRUE(pool.save());
    // Shows that the file was there after the first save; without this, its absence after the
    // second would prove nothing about deletion.
    EXPECT_TRUE(fs::exists(groupFile("Gone")));
    pool.removeGroup("Gone");
    ASSERT_TRUE(pool.save());
    EXPECT_TRUE(fs::exists(groupFile("Full")));
    EXPECT_FALSE(fs::exists(groupFile("Empty")));
    EXPECT_FALSE(fs::exists(groupFile("Gone")));
    EXPECT_FALSE(fs::exists(preferences.prefs("Defaults.xml")));
    struct stat status = {};
    ASSERT_EQ(::stat(groupFile("Full").c_str(), &status), 0);
    // The mask strips the file type bits. The file must be readable and writable for its owner
    // alone, and the folder below open to its owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(preferences.prefs("Defaults").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Read back group by group.
    FGlobalDefaultPool reader;
    // The form is chosen before load, as it decides where load looks.
    reader.setPerGroupFiles(true);
    ASSERT_TRUE(reader.load());
    FDefaults* back = reader.getDefaults("Full", 1, false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getInt("k"), 3);
}

TEST_F(GlobalPoolFiles, PerGroupSaveKeepsTheSingleFileWhenAGroupCannotBeWritten)
{
    FGlobalDefaultPool single;
    single.applyAutoSavers();
    single.getDefaults("Old", 0, true)->setInt("k", 1);
    ASSERT_TRUE(single.save());

    FGlobalDefaultPool pool;
    pool.setPerGroupFiles(true);
    pool.applyAutoSavers();
    pool.getDefaults("Blocked", 0, true)->setInt("k", 1);
    // A folder with something in it stands where the group's file belongs, so no file can be
    // written or renamed into its place.
    fs::create_directories(groupFile("Blocked") + "/inner");
    EXPECT_FALSE(pool.save());
    // With a group unwritten, the single file is still needed as the copy of the old values, so it
    // must not be dropped.
    EXPECT_TRUE(fs::exists(preferences.prefs("Defaults.xml")));
}

TEST_F(GlobalPoolFiles, PerGroupLoadWithoutFolderMigratesTheSingleFile)
{
    {
        FGlobalDefaultPool single;
        single.applyAutoSavers();
        single.getDefaults("G", 0, true)->setInt("k", 1);
        ASSERT_TRUE(single.save()); // no mark: never loaded
    }
    FGlobalDefaultPool unmarked;
    unmarked.setPerGroupFiles(true);
    // There is no Defaults folder, so load falls back to the single file, and accepts it because
    // it carries no mark.
    EXPECT_TRUE(unmarked.load());
    ASSERT_NE(unmarked.getDefaults("G", 0, false), nullptr);

    {
        FGlobalDefaultPool single;
        ASSERT_TRUE(single.load()); // leaves the mark in memory
        single.applyAutoSavers();
        ASSERT_TRUE(single.save());
    }
    FGlobalDefaultPool marked;
    marked.setPerGroupFiles(true);
    // The marked file has been loaded once already. Without a folder load then answers false and
    // does not import the values a second time.
    EXPECT_FALSE(marked.load());
}

bool refuse()
{
    return false;
}

bool refuseLoad(FGlobalDefaultPool*)
{
    return false;
}

// The hook stays registered and the counter is not reset, so tests compare it with a value taken
// beforehand, not with 0.
int preSaveRuns = 0;
void countPreSave()
{
    ++preSaveRuns;
}

TEST_F(GlobalPoolFiles, VetoesAndHooks)
{
    // Hooks are process-wide and cannot be taken back: add this one once, however often the test runs.
    [[maybe_unused]] static const bool hooked = (FGlobalDefaultPool::addPreSaveHook(&countPreSave), true);
    FGlobalDefaultPool pool;
    pool.applyAutoSavers();
    pool.getDefaults("G", 0, true)->setInt("k", 1);
    const int before = preSaveRuns;
    FGlobalDefaultPool::setSaveVeto(&refuse);
    // A vetoed save still runs the hooks and answers true but writes nothing, so true alone does
    // not prove that a file exists.
    EXPECT_TRUE(pool.save());
    EXPECT_EQ(preSaveRuns, before + 1);
    EXPECT_FALSE(fs::exists(preferences.prefs("Defaults.xml")));
    // With false the hooks are left out: the count stays at before + 1.
    EXPECT_TRUE(pool.save(false));
    EXPECT_EQ(preSaveRuns, before + 1);
    FGlobalDefaultPool::setSaveVeto(nullptr);
    ASSERT_TRUE(pool.save());

    FGlobalDefaultPool::setLoadVeto(&refuseLoad);
    FGlobalDefaultPool refused;
    refused.setPerGroupFiles(true);
    // The file just saved has no mark and would be taken over as in the migration test, so the
    // false here comes from the veto. A refused load answers false, where a refused save answers
    // true.
    EXPECT_FALSE(refused.load());
    FGlobalDefaultPool::setLoadVeto(nullptr);
}

TEST_F(GlobalPoolFiles, BackupsOfBothForms)
{
    FGlobalDefaultPool pool;
    pool.applyAutoSavers();
    pool.getDefaults("G", 0, true)->setInt("k", 1);
    ASSERT_TRUE(pool.save());
    EXPECT_FALSE(pool.restoreBackup()) << "no backup yet";
    ASSERT_TRUE(pool.makeBackup());
    EXPECT_TRUE(fs::exists(preferences.prefs("Defaults.xml.backup")));
    ASSERT_TRUE(pool.trash());
    EXPECT_TRUE(fs::exists(preferences.prefs("Defaults (Trashed)")));

    // The pool still has its values in memory after the trashing, so the next save can write them
    // in the other form.
    pool.setPerGroupFiles(true);
    ASSERT_TRUE(pool.save());
    ASSERT_TRUE(pool.makeBackup());
    EXPECT_TRUE(
        fs::exists(preferences.prefs("Defaults (Backup)/") + fs::path(groupFile("G")).filename().string()));
    // Removing the group's file means that only the backup can bring it back.
    fs::remove(groupFile("G"));
    ASSERT_TRUE(pool.restoreBackup());
    EXPECT_TRUE(fs::exists(groupFile("G")));
    // Restoring uses the backup up: the folder is gone, and another restore needs a new makeBackup
    // first.
    EXPECT_FALSE(fs::exists(preferences.prefs("Defaults (Backup)")));
}

TEST_F(GlobalPoolFiles, DefaultPathsAreKeptByName)
{
    FNPath* path = FNPath::newFromUtf8("/some/folder/file.txt");
    path->storeDefaultPath("Last Export");
    FNPath* other = FNPath::newFromUtf8("/elsewhere/x");
    ASSERT_TRUE(other->loadDefaultPath("Last Export"));
    EXPECT_EQ(other->nativeText(), "/some/folder/file.txt");
    // An unknown key leaves the path as it was, still the one loaded before.
    EXPECT_FALSE(other->loadDefaultPath("Unknown Key"));
    EXPECT_EQ(other->nativeText(), "/some/folder/file.txt");
    path->storeDefaultPath("");
    // The default paths live in the process pool, which outlasts this test, so their group is
    // removed to keep them from other tests.
    gDefaultPool->removeGroup(FNPath::kDefaultPathsGroup);
    path->release();
    other->release();
}

} // namespace
} // namespace Quelmarsh
