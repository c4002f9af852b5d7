/*
 * Checks how patch documents in a content root's .mediapatches folder change the media table. A
 * case writes its documents to disk, hands the root to processPatchFiles and waits for the writer,
 * since the work runs asynchronously. It then compares the rows, the log lines and the work
 * reported to the observer. The fixture supplies two contrasting rows, one with a file URL and one
 * inside an archive, so a filter that selects too much or too little shows up.
 */
#include "media/database/tests/contentwork_testsupport.h"
#include "media/service/varnholdaccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

// Each case runs in a process of its own: the facade starts afresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

// b.wav lies below this URL, so a StartsWith filter on it selects that row and not a.wav.
const std::string kArchive = "qyxsound://" + std::string(32, 'b');

// The body follows the three header lines directly, so it has to bring complete lines of its own.
std::string patchDocument(const std::string& body)
{
    return "[DocType] 'Quelmarsh MediaPatch'\n[Version] '1.0'\n[Encoding] 'utf-8'\n" + body;
}

class PatchFilesTest : public ContentWorkTest
{
protected:
    void SetUp() override
    {
        ContentWorkTest::SetUp();
        addRows();
    }

    // a.wav starts with f_Genre 3 and b.wav with NULL, which lets a case see whether an update
    // without Flags leaves the stored flags alone.
    void addRows()
    {
        execOn(file, "INSERT INTO media (url, depth, FileName, f_Genre) VALUES ('" + fileUrl("a.wav") +
                         "', 0, 'a.wav', 3), ('" + kArchive + "/b.wav', 1, 'b.wav', NULL)");
    }

    // A content root with the documents in its ".mediapatches" folder.
    std::string contentRoot(const std::string& name, const std::vector<std::string>& documents)
    {
        const std::string root = folder / name;
        std::filesystem::create_directories(root + "/.mediapatches");
        // The temporary stream is closed at the end of the statement, so the document is complete
        // on disk before the root is returned. The index makes the first name patch0.txt, which a
        // log check relies on.
        for (size_t index = 0; index < documents.size(); ++index)
            std::ofstream(root + "/.mediapatches/patch" + std::to_string(index) + ".txt") << documents[index];
        return root;
    }

    // Runs one patch to its end: without the wait, the caller could read the rows before the
    // writer has changed them.
    void patch(const std::string& root, int32 kind)
    {
        database->processPatchFiles(owned(FNPath::newFolderFromUtf8(root)), kind);
        waitForWriter();
    }

    // Sorting by FileName puts a.wav first, so expected lists can be written in a fixed order.
    Strings values(const std::string& columns)
    {
        return rows("SELECT " + columns + " FROM media ORDER BY FileName");
    }

    // Compares whole lines, the trailing newline included, and counts them so that a message
    // logged twice fails too.
    int32 logged(const std::vector<std::string>& lines, const std::string& line)
    {
        return static_cast<int32>(std::count(lines.begin(), lines.end(), line));
    }
};

TEST_F(PatchFilesTest, TheKindOfUpdateChoosesTheEntries)
{
    // Each of the three updates writes a column of its own, so the result shows which entries ran:
    // Mood for file URLs, Genre for the archive, Comment for both rows.
    const std::string root = contentRoot(
        "Library", {patchDocument("[Filter] Key = 'url', Condition = 'StartsWith', Value = 'file://'\n"
                                  "[Update] Type = 'TEXT', Key = 'Mood', Value = 'file'\n"
                                  "[Filter] Key = 'url', Condition = 'StartsWith', Value = '" +
                                  kArchive +
                                  "'\n"
                                  "[Update] Type = 'TEXT', Key = 'Genre', Value = 'archive'\n"
                                  "[Filter] Key = 'FileName', Condition = 'EndsWith', Value = '.wav'\n"
                                  "[Update] Type = 'TEXT', Key = 'Comment', Value = 'any'\n")});
    struct Case
    {
        int32 kind;
        bool archiveKnown;
        Strings values; // FileName|Mood|Genre|Comment
    };
    // Kind 4 leaves out the archive entry and kind 2 the file entry, while the Comment entry,
    // whose filter names no URL, runs under both. With kind 2, Genre reaches b.wav only if the
    // archive's volume is known. Kind 0 changes nothing.
    const Case cases[] = {
        {4, true, {"a.wav|file|<null>|any", "b.wav|<null>|<null>|any"}},
        {2, true, {"a.wav|<null>|<null>|any", "b.wav|<null>|archive|any"}},
        {2, false, {"a.wav|<null>|<null>|any", "b.wav|<null>|<null>|any"}},
        {0, true, {"a.wav|<null>|<null>|<null>", "b.wav|<null>|<null>|<null>"}},
    };
    int32 number = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.archiveKnown ? " known" : " unknown"));
        database->removeObserver(observer);
        // A new database for each case keeps the values written by one kind out of the next
        // comparison.
        database = openWithWriter("case" + std::to_string(++number) + ".db");
        if (c.archiveKnown) database->getVolume(kArchive.c_str(), true);
        // The volume's row is written first: the rows go in on a connection of their own.
        waitForWriter();
        addRows();
        // Drops what opening and filling the database logged, so that lines[0] below is the first
        // line of the run itself.
        log.takeTexts();

        patch(root, c.kind);
        EXPECT_EQ(values("FileName, Mood, Genre, Comment"), c.values);
        const Strings lines = log.takeTexts();
        const char* kindText = c.kind == 4 ? "FileSystem" : c.kind == 2 ? "QyxSound" : "None";
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], std::string("DataBaseWork - BulkRawProcessPatchFiles::modifyDb - (flags = ") +
                                kindText + ") ------------\n");
        // A run of kind 0 logs its heading and stops there, without naming a document.
        if (c.kind == 0)
            EXPECT_EQ(lines.size(), 1u);
        else
            EXPECT_EQ(logged(lines, "Patching Content ----- " + root + "/.mediapatches/patch0.txt\n"), 1);
    }
    // Every run is reported with its content root, the run of kind 0 too.
    const auto lists = observer->workDone();
    ASSERT_EQ(lists.size(), std::size(cases));
    for (const auto& list : lists)
    {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->getType(), kChangePatch);
        char16 text[IPath::kPathBufferUnits] = {};
        list[0]->getPath()->getFullText(text);
        EXPECT_EQ(std::string(Sqlite::utf8Copy(String(text)).text8()), root);
    }
}

TEST_F(PatchFilesTest, EntriesSetValuesFlagsAndNewAttributes)
{
    // An update belongs to the filter above it, so the first four go to a.wav, which the value 'a'
    // matches without its extension. The doubled quote stands for a single one, and the last
    // filter, an operator without conditions, selects both rows.
    const std::string root = contentRoot(
        "Library",
        {patchDocument(
            "[Group] Key = 'grp', Name = 'First'\n"
            "[Group] Key = 'grp', Name = 'Second'\n"
            "[Filter] Key = 'FileName', Condition = 'Equals', Value = 'a'\n"
            "[Update] Type = 'TEXT', Key = 'Mood', Value = 'it''s caf\xC3\xA9', Flags = 'wt'\n"
            "[Update] Type = 'TEXT', Key = 'Genre', Value = 'flags kept'\n"
            "[Update] Type = 'INTEGER', Key = 'Mood2', Group = 'grp', Name = 'Mood Two', Value = '7'\n"
            "[Update] Type = 'TEXT', Key = 'a b', Value = 'x'\n"
            "[Filter] Key = 'Nowhere', Condition = 'Equals', Value = 'x'\n"
            "[Update] Type = 'TEXT', Key = 'Comment', Value = 'unknown attribute'\n"
            "[Filter] Operator = 'And'\n"
            "[Update] Type = 'TEXT', Key = 'MediaType', Value = 'every row'\n")});
    patch(root, 4);

    // Flags 'wt' ends up as 10 in f_Mood, while Genre has no Flags and keeps its 3. Mood2 is
    // stored as an integer, not as the text '7'.
    EXPECT_EQ(
        values("FileName, Mood, f_Mood, Genre, f_Genre, Mood2, typeof(Mood2), f_Mood2, Comment, MediaType"),
        (Strings{"a.wav|it's caf\xC3\xA9|10|flags kept|3|7|integer|<null>|<null>|every row",
                 "b.wav|<null>|<null>|<null>|<null>|<null>|null|<null>|<null>|every row"}));
    Strings columns =
        rows("SELECT name FROM pragma_table_info('media') WHERE name IN ('Mood2', 'f_Mood2', 'a b', "
             "'f_a b')");
    // Makes the comparison independent of the column order in the table; upper case sorts before
    // lower case, so Mood2 precedes f_Mood2.
    std::ranges::sort(columns);
    EXPECT_EQ(columns, (Strings{"Mood2", "f_Mood2"}));

    VarnholdAccess access;
    IAttributeRecord* created = access.lookupAttributeRecord("Mood2");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getType(), kAttributeInteger);
    EXPECT_EQ(access.lookupAttributeRecord("a b"), nullptr);
    // Must stop the case on null, because the string built from the pointer below needs a valid
    // one. Of two groups with the same key, the first name stays.
    ASSERT_NE(access.getGroupName("grp"), nullptr);
    EXPECT_EQ(std::u16string(access.getGroupName("grp")), u"First");

    const Strings lines = log.takeTexts();
    EXPECT_EQ(logged(lines, "BulkRawProcessPatchFiles - update of 'a b' skipped: no such attribute\n"), 1);
    EXPECT_EQ(
        logged(lines, "BulkRawProcessPatchFiles - update of 'Comment' skipped: its filter selects nothing\n"),
        1);
}

TEST_F(PatchFilesTest, AnEntryWithoutTypeRollsTheWholeRunBack)
{
    const std::string failing = contentRoot(
        "Failing", {patchDocument("[Filter] Key = 'FileName', Condition = 'Equals', Value = 'a'\n"
                                  "[Update] Type = 'TEXT', Key = 'Mood', Value = 'applied first'\n"
                                  "[Update] Key = 'Genre', Value = 'no type'\n")});
    const std::string next = contentRoot(
        "Next", {patchDocument("[Filter] Key = 'FileName', Condition = 'Equals', Value = 'b'\n"
                               "[Update] Type = 'TEXT', Key = 'Comment', Value = 'committed'\n")});
    // Not waited for here: the wait inside the next call covers both runs, and that second run
    // shows the writer carries on after a failure.
    database->processPatchFiles(owned(FNPath::newFolderFromUtf8(failing)), 4);
    patch(next, 4);

    // Mood is NULL although its update was valid and came before the failing one, so the rollback
    // covers the whole run.
    EXPECT_EQ(values("FileName, Mood, Genre, Comment"),
              (Strings{"a.wav|<null>|<null>|<null>", "b.wav|<null>|<null>|committed"}));
    EXPECT_EQ(logged(log.takeTexts(),
                     "MediaBaseWriter ERROR - Exception: std::exception: map::at:  key not found\n"),
              1);
    // Two runs were queued but one is reported: the failed run produces no change.
    EXPECT_EQ(reportedKinds(), std::vector<int32>{kChangePatch});
}

TEST_F(PatchFilesTest, AnEntryWithoutValueRollsTheWholeRunBack)
{
    const std::string failing = contentRoot(
        "Failing", {patchDocument("[Filter] Key = 'FileName', Condition = 'Equals', Value = 'a'\n"
                                  "[Update] Type = 'TEXT', Key = 'Mood', Value = 'applied first'\n"
                                  "[Update] Type = 'TEXT', Key = 'Genre'\n")});
    const std::string next = contentRoot(
        "Next", {patchDocument("[Filter] Key = 'FileName', Condition = 'Equals', Value = 'b'\n"
                               "[Update] Type = 'TEXT', Key = 'Comment', Value = 'committed'\n")});
    database->processPatchFiles(owned(FNPath::newFolderFromUtf8(failing)), 4);
    patch(next, 4);

    // Besides Mood being undone, f_Genre still holds the 3 it started with.
    EXPECT_EQ(values("FileName, Mood, Genre, f_Genre, Comment"),
              (Strings{"a.wav|<null>|<null>|3|<null>", "b.wav|<null>|<null>|<null>|committed"}));
    EXPECT_EQ(logged(log.takeTexts(),
                     "MediaBaseWriter ERROR - Exception: std::exception: map::at:  key not found\n"),
              1);
    EXPECT_EQ(reportedKinds(), std::vector<int32>{kChangePatch});
}

// A value that is no number of a numeric attribute selects no row: the entry is not
// applied to every row as if its filter had none.
TEST_F(PatchFilesTest, AFilterValueThatIsNoNumberOfANumericAttributeSelectsNoRow)
{
    // The first entry creates Mood2 and sets it to 7 on a.wav, and the later filters of the same
    // document already query it. The final filter with '7' proves that the attribute can be
    // matched, so the empty results before it come from the values.
    const std::string root = contentRoot(
        "Library", {patchDocument("[Filter] Key = 'FileName', Condition = 'Equals', Value = 'a'\n"
                                  "[Update] Type = 'INTEGER', Key = 'Mood2', Name = 'Mood Two', Value = '7'\n"
                                  "[Filter] Key = 'Mood2', Condition = 'Equals', Value = 'seven'\n"
                                  "[Update] Type = 'TEXT', Key = 'Comment', Value = 'no number'\n"
                                  "[Filter] Key = 'Mood2', Condition = 'Greater', Value = 'x1'\n"
                                  "[Update] Type = 'TEXT', Key = 'Genre', Value = 'no number'\n"
                                  "[Filter] Key = 'Mood2', Condition = 'Equals', Value = '7'\n"
                                  "[Update] Type = 'TEXT', Key = 'MediaType', Value = 'seven'\n")});
    patch(root, 4);

    EXPECT_EQ(values("FileName, Mood2, Comment, Genre, MediaType"),
              (Strings{"a.wav|7|<null>|<null>|seven", "b.wav|<null>|<null>|<null>|<null>"}));
    // Such a filter is valid but matches no row, unlike one on an unknown attribute, which is
    // logged as skipped.
    for (const std::string& line : log.takeTexts())
        EXPECT_EQ(line.find("skipped"), std::string::npos) << line;
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
