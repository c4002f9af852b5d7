/*
 * Tests of the XML archive's file functions: save, load, backup, restore, rename and remove. The
 * fixture runs the XML start-up and holds a preferences object, which supplies the paths that the
 * tests use to inspect the files behind the archive's back. Files are addressed by a bare name,
 * and the archive adds the .xml ending.
 */
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/tests/attributestestsupport.h"
#include "framework/streams/tests/scopedpreferences.h"
#include "framework/streams/tests/xmltestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace Quelmarsh
{
namespace
{

namespace fs = std::filesystem;
using AttributesTesting::ArchiveNode;

std::string contentOf(const std::string& path)
{
    // Binary mode keeps the carriage returns as they are. A file that cannot be opened gives an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class XmlArchiveFiles : public ::testing::Test
{
protected:
    void SetUp() override { Testing::runXmlStartup(); }
    // gtest builds a new fixture for each test, so each one gets its own preferences object.
    Testing::ScopedPreferences preferences;
};

TEST_F(XmlArchiveFiles, SaveWritesAnOwnerOnlyFileThatLoadsBack)
{
    ArchiveNode node(7);
    ASSERT_TRUE(FXmlArchive::saveFile(u"Settings", "Root", &node, false));
    const std::string path = preferences.prefs("Settings.xml");
    struct stat status = {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner
    // only, and 0700 for the folder.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(preferences.prefs("").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_NE(contentOf(path).find("<Root>\r   <int name=\"value\" value=\"7\"/>\r"), std::string::npos);
    // The old copy used while replacing a file must not stay behind after a successful save.
    EXPECT_FALSE(fs::exists(preferences.prefs("Settings_old.xml")));
    ArchiveNode back;
    ASSERT_TRUE(FXmlArchive::loadFile(u"Settings", "Root", &back));
    EXPECT_EQ(back.value, 7);
    // The file exists, but a root element of another name makes the load fail.
    EXPECT_FALSE(FXmlArchive::loadFile(u"Settings", "Other", &back));
}

TEST_F(XmlArchiveFiles, AFailedSaveKeepsThePreviousFile)
{
    ArchiveNode node(1);
    ASSERT_TRUE(FXmlArchive::saveFile(u"Keep", "Root", &node, false));
    const std::string path = preferences.prefs("Keep.xml");
    const std::string before = contentOf(path);

    ArchiveNode refusing(2);
    // The node refuses to be stored, so the save fails while writing, and the file with value 1
    // must remain unchanged.
    refusing.refuseStore = true;
    EXPECT_FALSE(FXmlArchive::saveFile(u"Keep", "Root", &refusing, false));
    EXPECT_EQ(contentOf(path), before);
    EXPECT_FALSE(fs::exists(preferences.prefs("Keep_old.xml")));

    // A folder in the old copy's place: the previous file cannot be put aside.
    fs::create_directories(preferences.prefs("Keep_old.xml/inner"));
    // The folder inside makes Keep_old.xml a non-empty directory, which cannot simply be deleted
    // to make room. The new value 3 must not reach Keep.xml.
    ArchiveNode other(3);
    EXPECT_FALSE(FXmlArchive::saveFile(u"Keep", "Root", &other, false));
    EXPECT_EQ(contentOf(path), before);
    EXPECT_TRUE(fs::is_directory(preferences.prefs("Keep_old.xml/inner")));
}

TEST_F(XmlArchiveFiles, LoadFallsBackToTheContentsFolder)
{
    fs::create_directories(preferences.contents(""));
    std::ofstream(preferences.contents("Shipped.xml"), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Root>\r   <int name=\"value\" "
           "value=\"11\"/>\r</Root>\r";
    ArchiveNode node;
    ASSERT_TRUE(FXmlArchive::loadFile(u"Shipped", "Root", &node));
    EXPECT_EQ(node.value, 11);
    // Loading looks in both folders, while fileExists answers for the preferences folder only.
    EXPECT_FALSE(FXmlArchive::fileExists(u"Shipped")) << "only in the Contents folder";
    EXPECT_FALSE(FXmlArchive::loadFile(u"Missing", "Root", &node));
}

TEST_F(XmlArchiveFiles, BackupCopiesAreMadeOnceAndRestored)
{
    FAttributes list;
    list.setInt("v", 1);
    ASSERT_TRUE(FXmlArchive::saveAttributesFile(u"B", "Root", list, false));
    ASSERT_TRUE(FXmlArchive::makeBackup(u"B"));
    EXPECT_TRUE(fs::exists(preferences.prefs("B.xml.backup")));
    // A second backup is refused, so the first copy cannot be overwritten by a later state.
    EXPECT_FALSE(FXmlArchive::makeBackup(u"B")) << "a backup exists";

    list.setInt("v", 2);
    ASSERT_TRUE(FXmlArchive::saveAttributesFile(u"B", "Root", list, false));
    // Restoring brings back the value 1 over the saved 2 and uses up the backup file, which is why
    // a second restore fails below.
    ASSERT_TRUE(FXmlArchive::restoreBackup(u"B"));
    EXPECT_FALSE(fs::exists(preferences.prefs("B.xml.backup")));
    FAttributes read;
    ASSERT_TRUE(FXmlArchive::loadAttributesFile(u"B", "Root", read));
    EXPECT_EQ(read.getIntValue("v"), 1);
    EXPECT_FALSE(FXmlArchive::restoreBackup(u"B"));

    // The new name is given with its ending here, while the calls below find the same file as
    // plain C.
    ASSERT_TRUE(FXmlArchive::renameFile(u"B", u"C.xml"));
    EXPECT_TRUE(FXmlArchive::fileExists(u"C"));
    EXPECT_TRUE(FXmlArchive::removeFile(u"C"));
    EXPECT_FALSE(FXmlArchive::fileExists(u"C"));
}

} // namespace
} // namespace Quelmarsh
