/*
 * Checks how the archive history is written as XML, read back, compared and copied. Small helpers
 * build entries and feed text through memory streams, while one test goes through a real file in a
 * temporary folder. Entries are reference-counted, so the helpers and tests release what they
 * create once a history holds it or a check is done.
 */
#include "media/content/archives/archivehistory.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fmemorystream.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

// The entry comes back with the reference from new, which the caller has to release.
ArchiveHistoryEntry* historyEntryOf(const std::string& version, const std::vector<std::string>& folders)
{
    auto* entry = new ArchiveHistoryEntry;
    entry->setVersion(version);
    for (const std::string& folder : folders)
        entry->addFolder(folder);
    return entry;
}

// The history keeps the entry alive by itself after add, so the local reference is dropped at
// once.
void addEntry(ArchiveHistory& history, const std::string& version, const std::vector<std::string>& folders)
{
    ArchiveHistoryEntry* entry = historyEntryOf(version, folders);
    history.add(entry);
    entry->release();
}

// The object ids of a written document are addresses: they read as "N" here.
std::string withoutIds(std::string text)
{
    // Each search starts one past the previous hit, so an id already replaced is not found again.
    // ID="4711" becomes ID="N": start skips the four characters of ID=" and the replacement ends
    // before the closing quote.
    for (std::size_t at = text.find("ID=\""); at != std::string::npos; at = text.find("ID=\"", at + 1))
    {
        const std::size_t start = at + 4;
        text.replace(start, text.find('"', start) - start, "N");
    }
    return text;
}

bool readDocument(ArchiveHistory& history, const std::string& text)
{
    // The stream is laid over the bytes of the text itself, which the caller keeps alive during
    // the read. The cast is there only because the constructor takes a non-const pointer.
    FMemoryStream stream(const_cast<char*>(text.data()), int64(text.size()));
    return FXmlArchive::loadFromStream(&stream, ArchiveHistory::kXmlRoot, &history);
}

TEST(ArchiveHistory, WritesItsDocument)
{
    ArchiveHistory history;
    // The second folder holds a UTF-8 umlaut, which must appear in the document as the same two
    // bytes and not as an escape.
    addEntry(history, "1.0", {"/A", "/B \xC3\xA4"});
    // An entry without folders must leave out its "path-list" altogether instead of writing an
    // empty one.
    addEntry(history, "0.9", {});
    FMemoryStream stream;
    ASSERT_TRUE(FXmlArchive::saveObjectToStream(&stream, ArchiveHistory::kXmlRoot, &history));
    const std::string expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
                                 "<archive_history>\r"
                                 "   <list name=\"history\" type=\"obj\">\r"
                                 "      <obj class=\"ArchiveHistoryEntry\" ID=\"N\">\r"
                                 "         <string name=\"version\" value=\"1.0\"/>\r"
                                 "         <list name=\"path-list\" type=\"string\">\r"
                                 "            <item value=\"/A\"/>\r"
                                 "            <item value=\"/B \xC3\xA4\"/>\r"
                                 "         </list>\r"
                                 "      </obj>\r"
                                 "      <obj class=\"ArchiveHistoryEntry\" ID=\"N\">\r"
                                 "         <string name=\"version\" value=\"0.9\"/>\r"
                                 "      </obj>\r"
                                 "   </list>\r"
                                 "</archive_history>\r";
    EXPECT_EQ(expected, withoutIds(std::string(reinterpret_cast<const char*>(stream.getData()),
                                               std::size_t(stream.getSize()))));
}

TEST(ArchiveHistory, RoundTripsThroughItsFile)
{
    FS::Testing::TemporaryFolder folder;
    FNPath* path = FNPath::newFromUtf8(folder / ".quelmarsh/archive_history.xml");
    ArchiveHistory history;
    addEntry(history, "2.1", {"/Content/Old", "/Content/Older \xC3\xA9"});
    // An empty version and no folders is the smallest entry; it must still count as one after
    // reading.
    addEntry(history, "", {});
    ASSERT_TRUE(history.saveFile(path));

    // The constructor that takes a path reads the file at once.
    ArchiveHistory read(path);
    ASSERT_EQ(2, read.count());
    EXPECT_EQ(0, read.compare(&history));
    EXPECT_EQ("/Content/Older \xC3\xA9", read.at(0)->getFolders()[1]);
    EXPECT_TRUE(read.at(1)->getFolders().empty());
    path->release();

    // A file that does not exist gives an empty history, not an error the caller has to handle.
    FNPath* missing = FNPath::newFromUtf8(folder / "none/archive_history.xml");
    ArchiveHistory empty(missing);
    EXPECT_EQ(0, empty.count());
    missing->release();
}

// Entry "1" is kept, the CmString ends the reading, and entry "3" is never reached, so the count
// is 1. The load still reports success, and the entry "old" from before is gone because reading
// replaces the content.
TEST(ArchiveHistory, ReadingStopsAtTheFirstObjectThatIsNoEntry)
{
    const std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
                                 "<archive_history>\r"
                                 "   <list name=\"history\" type=\"obj\">\r"
                                 "      <obj class=\"ArchiveHistoryEntry\" ID=\"1\">\r"
                                 "         <string name=\"version\" value=\"1\"/>\r"
                                 "      </obj>\r"
                                 "      <obj class=\"CmString\" ID=\"2\">\r"
                                 "         <string name=\"s\" value=\"x\"/>\r"
                                 "      </obj>\r"
                                 "      <obj class=\"ArchiveHistoryEntry\" ID=\"3\">\r"
                                 "         <string name=\"version\" value=\"3\"/>\r"
                                 "      </obj>\r"
                                 "   </list>\r"
                                 "</archive_history>\r";
    ArchiveHistory history;
    addEntry(history, "old", {});
    ASSERT_TRUE(readDocument(history, document));
    ASSERT_EQ(1, history.count());
    EXPECT_EQ("1", history.at(0)->getVersion());

    // No "history" at all, and an entry without a version.
    ASSERT_TRUE(readDocument(history, "<?xml version=\"1.0\"?>\r<archive_history>\r</archive_history>\r"));
    // A document without the list also empties the history: the one entry left from the previous
    // load disappears.
    EXPECT_EQ(0, history.count());
    ArchiveHistoryEntry entry;
    entry.setVersion("v");
    entry.addFolder("/x");
    FAttributes none;
    // An entry resets what the attributes lack, so both the version and the folder set above must
    // be gone.
    entry.restoreAttributes(&none);
    EXPECT_EQ("", entry.getVersion());
    EXPECT_TRUE(entry.getFolders().empty());
}

TEST(ArchiveHistory, EntriesAndHistoriesCompareInOrder)
{
    struct Case
    {
        ArchiveHistoryEntry* a;
        ArchiveHistoryEntry* b;
        int32 result;
    };
    // The version decides first: "1" with "/Z" sorts before "2" with "/A". With equal versions the
    // folders are compared in order, and a list that is the beginning of the other is the smaller
    // one. Case counts: "/a" comes after "/B" because 'a' has the higher character code.
    const Case cases[] = {
        {historyEntryOf("1", {"/A", "/B"}), historyEntryOf("1", {"/A"}), 1},
        {historyEntryOf("1", {"/A"}), historyEntryOf("1", {"/A", "/B"}), -1},
        {historyEntryOf("1", {"/A"}), historyEntryOf("1", {"/A"}), 0},
        {historyEntryOf("1", {"/Z"}), historyEntryOf("2", {"/A"}), -1},
        {historyEntryOf("1.1", {}), historyEntryOf("1", {"/A"}), 1},
        {historyEntryOf("1", {"/a"}), historyEntryOf("1", {"/B"}), 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.result, c.a->compare(c.b)) << c.a->getVersion() << " " << c.b->getVersion();
        // The table holds the references from historyEntryOf, so each pair is released after its
        // check.
        c.a->release();
        c.b->release();
    }
    CmObject other;
    ArchiveHistoryEntry entry;
    EXPECT_EQ(-1, entry.compare(&other));

    ArchiveHistory shorter;
    addEntry(shorter, "1", {"/A"});
    // Copying first and adding afterwards makes the shorter history the beginning of the longer
    // one. It also shows that adding to the copy leaves the source with its single entry.
    ArchiveHistory longer(shorter);
    addEntry(longer, "2", {});
    EXPECT_EQ(-1, shorter.compare(&longer));
    EXPECT_EQ(1, longer.compare(&shorter));
    EXPECT_EQ(-1, shorter.compare(&other));
    // A copy shares the entries.
    EXPECT_EQ(shorter.at(0), longer.at(0));
    // clone must share entries just as the copy constructor does, hence the comparison of pointers
    // below and not only of content.
    ArchiveHistory* copy = longer.clone();
    EXPECT_EQ(0, copy->compare(&longer));
    EXPECT_EQ(longer.at(1), copy->at(1));
    copy->release();
}

} // namespace
} // namespace Quelmarsh::QmMedia
