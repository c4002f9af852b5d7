/*
 * Checks how a media database keeps its volumes: it maps roots to ids, reads stored volumes on
 * opening, gives new ones the next free id and queues them for the writer. When the file is
 * shared, an unknown id makes it read the volumes table again, which adds entries and leaves the
 * known ones in place, so a Volume pointer handed out earlier stays usable. The tests play the
 * part of another process by writing to the file with execOn while the database is open. Path
 * coverage, the volume_id column and changes of attribute columns are checked on the same fixture.
 */
#include "media/database/mediadatabase.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/model/attributerecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

// Each case runs in a process of its own: the facade and its configuration start fresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

using MediaDataBaseVolumes = MediaDataBaseTest;

IPtr<FNPath> folderPath(const std::string& text)
{
    return owned(FNPath::newFolderFromUtf8(text));
}

IPtr<FNPath> filePath(const std::string& text)
{
    return owned(FNPath::newFromUtf8(text));
}

TEST_F(MediaDataBaseVolumes, RootsThatDifferInCaseOrSeparatorsNameOneVolume)
{
    IPtr<MediaDataBase> database = open(folder / "varnhold3.db");
    Volume* drums = database->getVolume("/Volumes/Drums", true);
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(drums->getId(), 1) << "the first id of an empty file";
    // Asking with true again finds the existing volume instead of making a second one, whatever
    // the letter case. Pointers are compared, so one object has to stand behind every spelling.
    EXPECT_EQ(database->getVolume("/volumes/drums", true), drums);
    EXPECT_EQ(database->getVolume("\\Volumes\\Drums", false), drums);
    EXPECT_EQ(database->getVolumeForRoot(folderPath("/VOLUMES/DRUMS").get(), false), drums);
    // A root that is a mere prefix of a known one is a different volume, and with false nothing is
    // created: the answer is null.
    EXPECT_EQ(database->getVolume("/Volumes/Drum", false), nullptr);
    EXPECT_EQ(database->getVolume("/Volumes/Bass", true)->getId(), 2);
    // Two entries for all the calls above: finding a known volume queues nothing.
    EXPECT_EQ(writers.front()->take(), (Strings{"addVolume 1 /Volumes/Drums", "addVolume 2 /Volumes/Bass"}));
    EXPECT_EQ(database->getVolumeById(2), database->getVolume("/Volumes/Bass", false));
    EXPECT_EQ(foldVolumeKey("\\Volumes\\DrÜms"), "/volumes/drÜms") << "only ASCII letters fold";
}

TEST_F(MediaDataBaseVolumes, StoredVolumesAreReadAndNewIdsContinueAboveThem)
{
    std::filesystem::create_directories(folder / "Vol/.quelmarsh/databases");
    const std::string file = createFile("Vol/.quelmarsh/databases/varnhold3.db");
    // The last column holds the flags. Volume 7 has flag 1 and a stored root that is wrong on
    // purpose, while volume 3 has no flag and keeps its stored root.
    execOn(file,
           "INSERT INTO volumes VALUES (3, 77, '/Volumes/Keys', 'Keys', 0), (7, 0, '/elsewhere', 'Self', 1)");
    IPtr<MediaDataBase> database = open(file);

    Volume* keys = database->getVolumeById(3);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->getSerial(), 77);
    EXPECT_STREQ(Sqlite::utf8Copy(keys->getName()).text8(), "Keys");
    EXPECT_EQ(keys->getRoot()->toUtf8String(), "/Volumes/Keys");
    // The file lies in "<root>/.quelmarsh/databases/"... of wherever it is now: the
    // root is taken from its own path, not from the stored text.
    Volume* self = database->getVolumeById(7);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->getFlags(), 1);
    EXPECT_EQ(self->getRoot()->toUtf8String(), folder / "Vol");
    EXPECT_EQ(database->getVolume((folder / "Vol").c_str(), false), self);
    // The highest stored id is 7, so the next is 8; the gap between 3 and 7 is not filled.
    EXPECT_EQ(database->getVolume("/Volumes/New", true)->getId(), 8);
}

TEST_F(MediaDataBaseVolumes, TheRefreshOfASharedFileOnlyAdds)
{
    const std::string file = createFile("varnhold3.db");
    IPtr<MediaDataBase> database = open(file);
    // The pointer is kept over both refreshes below, to show that a refresh does not replace the
    // object.
    Volume* first = database->getVolume("/Volumes/A", true);
    database->getVolume("/Volumes/B", true);
    ASSERT_EQ(database->getVolume("/Volumes/C", true)->getId(), 3);

    // Ours are still queued, so the file knows none of them: the refresh keeps them and
    // the ids handed out.
    EXPECT_EQ(database->getVolumeById(9), nullptr);
    EXPECT_EQ(first->getId(), 1) << "still alive (read under AddressSanitizer)";
    EXPECT_EQ(database->getVolume("/Volumes/A", false), first);
    EXPECT_EQ(database->getVolume("/Volumes/D", true)->getId(), 4);

    // Another process added a volume to the shared file.
    execOn(file, "INSERT INTO volumes VALUES (6, 0, '/Volumes/E', 'E', 0)");
    // Id 6 is not known yet, so this lookup reads the table again and finds the row.
    Volume* found = database->getVolumeById(6);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getRoot()->toUtf8String(), "/Volumes/E");
    EXPECT_EQ(database->getVolume("/Volumes/A", false), first);
    // Ids 1 to 4 were handed out here and 6 came from the file, so the next is 7. Without taking
    // the file's ids into account it would be 5, then 6, and clash with the other process.
    EXPECT_EQ(database->getVolume("/Volumes/F", true)->getId(), 7);
}

// Lookups on other threads never see the map half refreshed, and the volumes they
// borrowed stay alive (run under ThreadSanitizer and AddressSanitizer).
TEST_F(MediaDataBaseVolumes, LookupsRunWhileTheSharedFileIsRefreshed)
{
    const std::string file = createFile("varnhold3.db");
    execOn(file, "INSERT INTO volumes VALUES (1, 0, '/Volumes/A', 'A', 0)");
    IPtr<MediaDataBase> database = open(file);
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::thread reader(
        [&]
        {
            // The pointer is borrowed once and used through all the refreshes. The main thread
            // never asks for volume 1 to be made anew, so any other answer means that a refresh
            // disturbed the map.
            Volume* a = database->getVolumeById(1);
            while (!stop)
            {
                if (database->getVolume("/volumes/a", false) != a || a->getId() != 1) ADD_FAILURE();
                // The roots are compared as pointers too: the path lookup has to hand out the root
                // object of the volume itself.
                if (database->getVolumeRoot(filePath("/Volumes/A/x.wav").get()) != a->getRoot())
                    ADD_FAILURE();
                ++lookups;
            }
        });
    for (int32 round = 0; round < 20; ++round)
    {
        // Each round adds a row first and then asks for its id, which forces a refresh. Asking for
        // 1000, which never exists, forces a second one that finds nothing new.
        execOn(file, "INSERT INTO volumes VALUES (" + std::to_string(100 + round) + ", 0, '/Volumes/R" +
                         std::to_string(round) + "', 'R', 0)");
        EXPECT_NE(database->getVolumeById(100 + round), nullptr);
        EXPECT_EQ(database->getVolumeById(1000), nullptr);
    }
    // The refreshes may be over before the reader has got going, so the test waits for a fair
    // number of lookups before it stops the thread.
    while (lookups < 100)
        std::this_thread::yield();
    stop = true;
    reader.join();
    // The last round stored id 119. The failed requests for 1000 leave no trace in the numbering.
    EXPECT_EQ(database->getVolume("/Volumes/Z", true)->getId(), 120);
}

TEST_F(MediaDataBaseVolumes, WithoutTheSharedFlagUnknownIdsAreNotLookedUp)
{
    // The flag is set before the database opens. The row added afterwards is in the file, yet id 5
    // stays unknown because the file is not read again.
    configure({}, false);
    const std::string file = createFile("varnhold3.db");
    IPtr<MediaDataBase> database = open(file);
    execOn(file, "INSERT INTO volumes VALUES (5, 0, '/Volumes/E', 'E', 0)");
    EXPECT_EQ(database->getVolumeById(5), nullptr);
}

TEST_F(MediaDataBaseVolumes, CoverageByKnownVolumesAndSpecialLocations)
{
    const std::string file = createFile("varnhold3.db");
    // The volume "/" covers "/srv/LoopsOld", but not "/Volumes/X", which counts as a volume of its
    // own although it lies below "/" as text.
    execOn(file, "INSERT INTO volumes VALUES (1, 0, '/Volumes/Drums', 'Drums', 0), (2, 0, '/', 'Root', 0)");
    // The url names volume 2, whose root is "/", so the special location is "/srv/Loops".
    // "/srv/loops/a/b.wav" shows that letter case does not matter and that deeper paths belong to
    // it; "/srv/LoopsOld" shares the prefix but not the folder.
    execOn(file, "INSERT INTO special_locations (depth, url) VALUES (1, 'file://2/srv/Loops')");
    execOn(file, "INSERT INTO media (depth, url) VALUES (1, 'file://9/x.wav')");
    FedVolumeRoots roots({"/"});
    IPtr<MediaDataBase> database = open(file);

    struct Case
    {
        const char* path;
        bool special;
        bool known;
    };
    const Case cases[] = {
        {"/Volumes/Drums/kick.wav", false, true},
        {"/volumes/drums/Kit/snare.wav", false, true},
        {"/Volumes/X/x.wav", false, false}, // rows of it in the file do not count
        {"/srv/Loops", true, true},
        {"/srv/loops/a/b.wav", true, true},
        {"/srv/LoopsOld/b.wav", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        IPtr<FNPath> path = filePath(c.path);
        EXPECT_EQ(database->isInSpecialLocation(path.get()), c.special);
        EXPECT_EQ(database->isOnKnownVolume(path.get()), c.known);
        // Either reason is enough for a path to be covered.
        EXPECT_EQ(database->coversPath(path.get()), c.special || c.known);
    }
    EXPECT_EQ(database->getVolumeRoot(filePath("/Volumes/Drums/kick.wav").get())->toUtf8String(),
              "/Volumes/Drums");
}

TEST_F(MediaDataBaseVolumes, VolumeIdsAreAssignedToTheRowsBelowEachRoot)
{
    const std::string file = createFile("varnhold3.db");
    execOn(file, "INSERT INTO volumes VALUES (7, 0, '/Volumes/Drums', 'Drums', 0), (1, 0, '/Volumes/Keys', "
                 "'Keys', 0)");
    execOn(file, "INSERT INTO media (depth, url) VALUES (1, 'file://7/kick.wav'), (2, 'file://7/a/b.wav'), "
                 "(1, 'file://70/x.wav'), (0, 'file://7'), (1, 'file://1/y.wav'), (1, 'file://1x/z.wav')");
    IPtr<MediaDataBase> database = open(file);
    // Cleared after opening, so that the ids found below can come from assignVolumeIds alone.
    execOn(file, "UPDATE media SET volume_id=NULL");

    EXPECT_TRUE(database->assignVolumeIds());
    EXPECT_EQ(rowsOf(file, "SELECT url, volume_id FROM media ORDER BY url"),
              (Strings{"file://1/y.wav|1", "file://1x/z.wav|<null>", "file://7|<null>", "file://7/a/b.wav|7",
                       "file://7/kick.wav|7", "file://70/x.wav|<null>"}));
}

TEST_F(MediaDataBaseVolumes, AttributeColumnChangesAreLoggedAndQueued)
{
    // Without an open file all three changes are refused with false.
    IPtr<MediaDataBase> noFile = newDatabase();
    auto record = owned<IAttributeRecord>(
        AttributeRecord::create("Tempo", u"Tempo (BPM)", kAttributeReal, 2, 0, nullptr));
    EXPECT_FALSE(noFile->addAttributeToMediaTable(record.get()));
    EXPECT_FALSE(noFile->removeAttributeFromMediaTable("Tempo"));
    EXPECT_FALSE(noFile->renameAttribute(record.get()));

    IPtr<MediaDataBase> database = open(folder / "varnhold3.db");
    // Drops what opening wrote, so that the log compared below holds the lines of the attribute
    // calls alone. The two refused calls that follow leave neither a log line nor a queue entry.
    log.takeTexts();
    EXPECT_FALSE(database->addAttributeToMediaTable(nullptr));
    // The url column stands for a url attribute: nothing to add, nothing queued.
    auto path =
        owned<IAttributeRecord>(AttributeRecord::create("FilePath", u"Path", kAttributeUrl, 0, 0, nullptr));
    EXPECT_FALSE(database->addAttributeToMediaTable(path.get()));
    EXPECT_TRUE(database->addAttributeToMediaTable(record.get()));
    EXPECT_TRUE(database->removeAttributeFromMediaTable("Tempo"));
    EXPECT_TRUE(database->renameAttribute(record.get()));
    EXPECT_EQ(log.takeTexts(),
              (Strings{"MediaDataBase::addAttributeToMediaTable (attrId=Tempo, attrName=Tempo (BPM))\n",
                       "MediaDataBase::removeAttributeFromMediaTable (attrId=Tempo)\n",
                       "MediaDataBase::renameAttribute (attrId=Tempo, attrName=Tempo (BPM))\n"}));
    EXPECT_EQ(writers.back()->take(),
              (Strings{"addAttribute Tempo", "removeAttribute Tempo", "renameAttribute Tempo"}));
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
