/*
 * Feeds hand-written rows of the attribs table to AttribsTableEntry and checks which ones verify()
 * accepts and what it logs. Rows are inserted by SQL, read through a query in rowid order and
 * turned into entries by fromRow; the first six must fail, the last two must pass.
 */
#include "media/database/attribstableentry.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/database/tests/mediatable_testsupport.h"
#include "media/model/iuserattribute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

using AttribsTableEntryTest = MediaFileFixture;

TEST_F(AttribsTableEntryTest, StoredRowsAreCheckedInOrder)
{
    createMediaTable({});
    // Each of the rows 1 to 6 has one fault, so the logged line tells which check caught it. Row 4
    // shows that type names are compared with their case: 'text' is refused where 'TEXT' passes.
    ASSERT_TRUE(
        exec("INSERT INTO attribs (rowid, id, type, name, precision, flags, group_id) VALUES "
             "(1, NULL, 'TEXT', 'n', 0, 0, NULL), (2, 'NoType', NULL, 'n', 0, 0, NULL), "
             "(3, 'Blob', 'BLOB', 'n', 0, 0, NULL), (4, 'Lower', 'text', 'n', 0, 0, NULL), "
             "(5, 'Empty', 'TEXT', '', 0, 0, NULL), (6, 'Negative', 'REAL', 'n', -1, 0, NULL), "
             "(7, 'Unnamed', 'TEXT', NULL, 0, 3, 'Drums'), (8, 'Rate', 'INTEGER', 'Räte', 2, 0, NULL)"));
    std::vector<AttribsTableEntry> entries;
    Sqlite::Query rows(connection,
                       "SELECT id, type, name, precision, flags, group_id FROM attribs ORDER BY rowid", true);
    while (rows.step())
        entries.push_back(AttribsTableEntry::fromRow(rows));
    ASSERT_EQ(entries.size(), 8u);

    const std::vector<std::vector<std::string>> expectedLines = {
        {"AttribsTableEntry - attrId == Null ERROR\n"},
        {"AttribsTableEntry - typeString ERROR for 'NoType'\n"},
        {"AttribsTableEntry - varType ERROR for 'Blob'\n"},
        {"AttribsTableEntry - varType ERROR for 'Lower'\n"},
        {"AttribsTableEntry - nameString ERROR for 'Empty'\n"},
        {"AttribsTableEntry - precision ERROR for 'Negative'\n"},
    };
    for (size_t index = 0; index < expectedLines.size(); ++index)
    {
        EXPECT_FALSE(entries[index].verify(&log));
        // A failing entry logs two lines, the cause and then a closing line with the id. Row 1 has
        // a NULL id, so its closing line shows empty quotes.
        std::vector<std::string> lines = expectedLines[index];
        const std::string id = entries[index].id.value_or("");
        lines.push_back("MediaTable::initReadAttribsTable - ERROR - verify faild for: '" + id + "'\n");
        EXPECT_EQ(log.takeTexts(), lines);
    }

    // Index 6 is rowid 7. Its NULL name is no fault: verify() puts the id in its place, while the
    // empty name of row 5 is refused.
    AttribsTableEntry& unnamed = entries[6];
    EXPECT_TRUE(unnamed.verify(&log));
    EXPECT_EQ(std::u16string(unnamed.name.text16()), u"Unnamed");
    EXPECT_EQ(unnamed.kind, kUserText);
    EXPECT_TRUE(unnamed.isRetired());
    EXPECT_EQ(unnamed.groupId, "Drums");
    AttribsTableEntry& rate = entries[7];
    EXPECT_TRUE(rate.verify(&log));
    EXPECT_EQ(std::u16string(rate.name.text16()), u"Räte");
    EXPECT_EQ(rate.kind, kUserInteger);
    EXPECT_EQ(rate.precision, 2);
    EXPECT_FALSE(rate.groupId.has_value());
    EXPECT_TRUE(log.takeTexts().empty());
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
