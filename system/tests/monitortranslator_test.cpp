/*
 * Feeds hand-made watch events to the translator and checks the paths, flags and ids of the
 * records it builds, without opening inotify. add() turns event masks into item flags and gathers
 * events of one path into one record, and takeBatch() hands the records over and leaves the
 * translator empty. The halves of a move are matched by their cookie and receive consecutive ids.
 * Since the classifier pairs renames by consecutive ids, records that do not belong together need
 * a gap between theirs.
 */
#include "system/fs/monitorflags.h"
#include "system/fs/monitortranslator.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <vector>

namespace Quelmarsh::FS::Detail
{
namespace
{

// Builds an event seen by the watch on the root /w. The cookie matters for moves only, where the
// kernel gives both halves the same nonzero value.
WatchEvent item(const char* name, uint32 mask, uint32 cookie = 0)
{
    return {"/w", true, name, mask, cookie};
}

TEST(MonitorTranslator, MapsEventsToItemFlags)
{
    MonitorTranslator translator;
    translator.add(item("c", IN_CREATE));
    // Without IN_ISDIR an item counts as a file, so each record carries either the file or the
    // folder flag.
    translator.add(item("d", IN_DELETE | IN_ISDIR));
    translator.add(item("m", IN_MODIFY));
    // Closing after a write maps to the same flag as a write, so the usual sequence of both gives
    // one modified record.
    translator.add(item("w", IN_CLOSE_WRITE));
    translator.add(item("t", IN_ATTRIB));
    const auto records = translator.takeBatch();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].path, "/w/c");
    EXPECT_EQ(records[0].flags, kItemCreated | kItemIsFile);
    EXPECT_EQ(records[1].flags, kItemRemoved | kItemIsDir);
    EXPECT_EQ(records[2].flags, kItemModified | kItemIsFile);
    EXPECT_EQ(records[3].flags, kItemModified | kItemIsFile);
    EXPECT_EQ(records[4].flags, kItemInodeMetaMod | kItemIsFile);
    EXPECT_TRUE(translator.empty());
}

TEST(MonitorTranslator, MovePairGetsConsecutiveIdsOldPathFirst)
{
    MonitorTranslator translator;
    translator.add(item("x", IN_CREATE));
    translator.add(item("old", IN_MOVED_FROM, 77));
    // The first half is in, its partner is not. A caller can use this answer to hold the batch
    // back until the other half has been read.
    EXPECT_TRUE(translator.awaitsMoveHalf());
    translator.add(item("y", IN_CREATE)); // another event between the halves
    // The partner is found by cookie 77 although another watch reports it and another event came
    // in between.
    translator.add({"/w/sub", false, "new", IN_MOVED_TO, 77});
    EXPECT_FALSE(translator.awaitsMoveHalf());
    const auto records = translator.takeBatch();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].path, "/w/old");
    // The new path is placed right behind the old one, so /w/y moves to the end although it came
    // earlier. The order x, old, new, y keeps the pair adjacent.
    EXPECT_EQ(records[2].path, "/w/sub/new");
    EXPECT_EQ(records[1].flags, kItemRenamed | kItemIsFile);
    EXPECT_EQ(records[2].id, records[1].id + 1);
    EXPECT_EQ(records[3].path, "/w/y");
    // No two records outside a pair are consecutive.
    EXPECT_NE(records[1].id, records[0].id + 1);
    EXPECT_NE(records[3].id, records[2].id + 1);
}

TEST(MonitorTranslator, LoneHalvesStayUnpaired)
{
    MonitorTranslator translator;
    // A second half whose first was never seen becomes a renamed record at once. The cookies 5 and
    // 6 differ, so the next event does not join it.
    translator.add(item("in", IN_MOVED_TO, 5));
    translator.add(item("out", IN_MOVED_FROM, 6));
    const auto records = translator.takeBatch();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].path, "/w/in");
    EXPECT_EQ(records[1].path, "/w/out");
    EXPECT_NE(records[1].id, records[0].id + 1);
    // Taking the batch ends the wait: the lone first half has been handed out and no longer holds
    // anything back.
    EXPECT_FALSE(translator.awaitsMoveHalf());
}

TEST(MonitorTranslator, MergesRecordsOfOnePathUntilAMoveTouchesIt)
{
    MonitorTranslator translator;
    translator.add(item("a", IN_CREATE));
    translator.add(item("b", IN_CREATE));
    // Still joins the first record of /w/a, although /w/b was added in between.
    translator.add(item("a", IN_MODIFY));
    translator.add(item("a", IN_CLOSE_WRITE));
    translator.add(item("a", IN_MOVED_FROM, 9));
    translator.add(item("z", IN_MOVED_TO, 9));
    // After the move, /w/a is a different object. Merging this creation into an earlier record
    // would lose the order of events, so a fresh record is started and the batch holds /w/a three
    // times.
    translator.add(item("a", IN_CREATE));
    const auto records = translator.takeBatch();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].path, "/w/a");
    EXPECT_EQ(records[0].flags, kItemCreated | kItemModified | kItemIsFile);
    EXPECT_EQ(records[1].path, "/w/b");
    EXPECT_EQ(records[2].path, "/w/a");
    EXPECT_EQ(records[2].flags, kItemRenamed | kItemIsFile);
    EXPECT_EQ(records[3].path, "/w/z");
    EXPECT_EQ(records[3].id, records[2].id + 1);
    EXPECT_EQ(records[4].path, "/w/a");
    EXPECT_EQ(records[4].flags, kItemCreated | kItemIsFile);
}

TEST(MonitorTranslator, OverflowAndUnmountMarkTheWatch)
{
    MonitorTranslator translator;
    // An overflow means that the kernel dropped events, so each watched root is marked for a new
    // scan. The records carry no file or folder flag.
    translator.add({"/w", true, "", IN_Q_OVERFLOW, 0});
    translator.add({"/v", true, "", IN_Q_OVERFLOW, 0});
    translator.add({"/w/mnt", false, "", IN_UNMOUNT, 0});
    const auto records = translator.takeBatch();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].path, "/w");
    EXPECT_EQ(records[0].flags, kMustScanSubDirs);
    EXPECT_EQ(records[1].path, "/v");
    EXPECT_EQ(records[1].flags, kMustScanSubDirs);
    EXPECT_EQ(records[2].path, "/w/mnt");
    EXPECT_EQ(records[2].flags, kUnmount);
}

TEST(MonitorTranslator, OwnEventsCountOnlyForRoots)
{
    MonitorTranslator translator;
    translator.add({"/w/sub", false, "", IN_ATTRIB | IN_ISDIR, 0}); // the parent reports it
    // Likewise left to the watch on the parent folder, which sees the removal as IN_DELETE. A root
    // has no watched parent, so its own events are the only notice.
    translator.add({"/w/sub", false, "", IN_DELETE_SELF, 0});
    translator.add({"/w", true, "", IN_ATTRIB | IN_ISDIR, 0});
    translator.add({"/v", true, "", IN_DELETE_SELF, 0});
    translator.add({"/u", true, "", IN_MOVE_SELF, 0});
    // Tells only that the kernel removed the watch. It neither adds a record nor changes the flags
    // already stored for /w.
    translator.add({"/w", true, "", IN_IGNORED, 0});
    const auto records = translator.takeBatch();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].path, "/w");
    EXPECT_EQ(records[0].flags, kItemInodeMetaMod | kItemIsDir);
    EXPECT_EQ(records[1].path, "/v");
    // The folder flag is set although the mask has no IN_ISDIR, because a root is a folder.
    EXPECT_EQ(records[1].flags, kItemRemoved | kItemIsDir);
    EXPECT_EQ(records[2].path, "/u");
    EXPECT_EQ(records[2].flags, kItemRenamed | kItemIsDir);
}

TEST(MonitorTranslator, RootWithTrailingSlashJoinsOnce)
{
    MonitorTranslator translator;
    // A plain join would give /w//a, which would not compare equal to the same file reported
    // elsewhere as /w/a.
    translator.add({"/w/", true, "a", IN_CREATE, 0});
    EXPECT_EQ(translator.takeBatch().at(0).path, "/w/a");
}

} // namespace
} // namespace Quelmarsh::FS::Detail
