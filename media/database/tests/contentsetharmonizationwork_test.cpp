#include "media/database/tests/contentwork_testsupport.h"

#include <gtest/gtest.h>

// Each case runs in a process of its own: the facade starts afresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

constexpr const char* kSetId = "0123456789abcdefghijklmnop"; // 26 characters

class ContentSetHarmonizationTest : public ContentWorkTest
{
protected:
    void addRow(const std::string& url, const char* contentSet, const char* libraryName)
    {
        // A null pointer becomes SQL NULL, which the repair treats differently from an empty text.
        // The text is quoted as it is, so it must not contain a single quote.
        auto literal = [](const char* text)
        { return text ? "'" + std::string(text) + "'" : std::string("NULL"); };
        execOn(file, "INSERT INTO media (url, depth, MediaContentSet, MediaLibraryName) VALUES ('" + url +
                         "', 0, " + literal(contentSet) + ", " + literal(libraryName) + ")");
    }

    void harmonize()
    {
        // The call only queues the work; the table and the log are complete once the writer has
        // gone through it.
        EXPECT_EQ(database->harmonizeContentSets(), 0);
        waitForWriter();
    }

    Strings setsAndNames()
    {
        return rows("SELECT url, MediaContentSet, MediaLibraryName FROM media ORDER BY url");
    }
};

TEST_F(ContentSetHarmonizationTest, FileMediaTakeTheArchivedSetAndLibraryOfTheirSetId)
{
    const std::string archived = std::string("Kits |") + kSetId;
    // The same id in upper case under another set name. It still matches, so loop.wav changes from
    // "OLD KITS |0123..." with "Old Kits" to the archived text with "Kits".
    const std::string upper = "OLD KITS |0123456789ABCDEFGHIJKLMNOP";
    addRow("qyxsound://" + std::string(32, 'a') + "/kick.wav", archived.c_str(), "Kits");
    addRow(fileUrl("loop.wav"), upper.c_str(), "Old Kits");
    // No archived row has this id, so the row keeps its set and name.
    addRow(fileUrl("other.wav"), "Mine |zzzzzzzzzzzzzzzzzzzzzzzzzz", "Mine");
    harmonize();

    EXPECT_EQ(setsAndNames(),
              (Strings{fileUrl("loop.wav") + "|" + archived + "|Kits",
                       fileUrl("other.wav") + "|Mine |zzzzzzzzzzzzzzzzzzzzzzzzzz|Mine",
                       "qyxsound://" + std::string(32, 'a') + "/kick.wav|" + archived + "|Kits"}));
    EXPECT_EQ(log.takeTexts(),
              (Strings{"DataBaseWork - ContentSetHarmonizationWork::execute: ------------\n",
                       "ContentSetHarmonizationWork: 1 media with wrong content set id\n", "fixed\n"}));
    // Not reported: the observers hear of nothing.
    EXPECT_TRUE(reportedKinds().empty());
}

TEST_F(ContentSetHarmonizationTest, EmptyLibraryNamesComeFromTheSetText)
{
    addRow(fileUrl("a.wav"), "Lib |id", nullptr);
    // Without a bar there is no name to take, and the library name becomes an empty text instead
    // of NULL.
    addRow(fileUrl("b.wav"), "no bar at all", nullptr);
    // Without a set there is nothing to derive from: the name stays NULL and the row is not
    // counted, which leaves 2 in the log.
    addRow(fileUrl("c.wav"), nullptr, nullptr);
    // A name that is present is kept, even though the set text would give "Kept".
    addRow(fileUrl("d.wav"), "Kept |id", "Named");
    harmonize();

    EXPECT_EQ(setsAndNames(),
              (Strings{fileUrl("a.wav") + "|Lib |id|Lib", fileUrl("b.wav") + "|no bar at all|",
                       fileUrl("c.wav") + "|<null>|<null>", fileUrl("d.wav") + "|Kept |id|Named"}));
    EXPECT_EQ(log.takeTexts(),
              (Strings{"DataBaseWork - ContentSetHarmonizationWork::execute: ------------\n",
                       "ContentSetHarmonizationWork: 2 media with empty library name\n", "fixed\n"}));
}

TEST_F(ContentSetHarmonizationTest, NothingToRepairLogsOnlyTheFirstLine)
{
    addRow("qyxsound://" + std::string(32, 'a') + "/kick.wav", (std::string("Kits |") + kSetId).c_str(),
           "Kits");
    // Set and library already agree with the archived row, so neither repair finds a row and no
    // count is logged.
    addRow(fileUrl("loop.wav"), (std::string("Kits |") + kSetId).c_str(), "Kits");
    harmonize();
    EXPECT_EQ(log.takeTexts(),
              Strings{"DataBaseWork - ContentSetHarmonizationWork::execute: ------------\n"});
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
