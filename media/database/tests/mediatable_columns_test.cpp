/*
 * Checks how a media table object keeps its list of attribute columns and how retiring or renaming
 * an attribute reaches the database file. A test starts with an empty column list; those that
 * touch the file call createMediaTable first, so that the media and attribs tables exist. Log
 * lines are compared as whole texts in order, and takeTexts hands out the lines gathered so far
 * and empties the recorder.
 */
#include "media/database/tests/mediatable_testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

using MediaTableColumns = MediaFileFixture;

// Writes the address as the table's log lines show it, in lowercase hex behind 0x, so that an
// expected line can name the object of this run.
std::string addressOf(const MediaTable& table)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", reinterpret_cast<unsigned long long>(&table));
    return text;
}

TEST_F(MediaTableColumns, MediaTypeIndexFollowsItsPlaceInTheSelectList)
{
    // -1 means that the list holds no MediaType column.
    EXPECT_EQ(table->getMediaTypeColumn(), -1);
    for (const char* id : {"A", "B", "C", "D"})
        ASSERT_TRUE(table->addColumnRecord(attributeOf(id, kAttributeText)));
    ASSERT_TRUE(table->addColumnRecord(attributeOf("MediaType", kAttributeText)));
    // id, depth and url take the indexes 0 to 2 and each record takes two, its value and its
    // flags. With four records in front the index is 3 + 2 * 4 = 11.
    EXPECT_EQ(table->getMediaTypeColumn(), 11);
    ASSERT_TRUE(table->addColumnRecord(attributeOf("E", kAttributeText)));
    EXPECT_EQ(table->getMediaTypeColumn(), 11);
    ASSERT_NE(table->findColumn("MediaType"), nullptr);
    // Ids are matched with their case.
    EXPECT_EQ(table->findColumn("mediatype"), nullptr);
}

TEST_F(MediaTableColumns, RefusesRecordsWithoutColumnsOrThatFailTheirCheck)
{
    EXPECT_FALSE(table->addColumnRecord(attributeOf("FilePath", kAttributeUrl)));
    // This record has a name and a converter, so its type alone gets it refused.
    EXPECT_FALSE(
        table->addColumnRecord(owned<IAttributeRecord>(new HandMadeRecord("Odd", kAttributeNone, u"Odd"))));
    // A text type passes the first test and fails only in the record's own check, which is why
    // this record leaves two lines and the others one.
    EXPECT_FALSE(table->addColumnRecord(
        owned<IAttributeRecord>(new HandMadeRecord("Bare", kAttributeText, u"", false))));
    EXPECT_TRUE(table->getColumns().empty());
    const std::string at = addressOf(*table);
    EXPECT_EQ(
        log.takeTexts(),
        (std::vector<std::string>{
            "MediaTable::addColumnRecord [not supported ERROR] to [" + at + "] for Attribute: FilePath\n",
            "MediaTable::addColumnRecord [not supported ERROR] to [" + at + "] for Attribute: Odd\n",
            "IAttributeRecord verify - ERROR - empty name for 'Bare'\n",
            "MediaTable::addColumnRecord to [" + at + "] - verify ERROR\n"}));
}

TEST_F(MediaTableColumns, VerifyLogsTheFirstMissingPart)
{
    struct Case
    {
        HandMadeRecord* record;
        const char* line;
    };
    // The checks run in the order id, type, name, converter and stop at the first failure. 'T'
    // lacks type and name but only the type is logged; 'N' lacks name and converter but only the
    // name is logged.
    const Case cases[] = {
        {new HandMadeRecord("", kAttributeText, u"Name"), "IAttributeRecord verify - ERROR - empty ID\n"},
        {new HandMadeRecord("T", kAttributeNone, u""),
         "IAttributeRecord verify - ERROR - unknown type for 'T'\n"},
        {new HandMadeRecord("N", kAttributeText, u"", false),
         "IAttributeRecord verify - ERROR - empty name for 'N'\n"},
        {new HandMadeRecord("C", kAttributeText, u"Name", false),
         "IAttributeRecord verify - ERROR - no converter for 'C'\n"},
    };
    for (const Case& c : cases)
    {
        // Takes over the reference from new, so the record is released at the end of its turn.
        auto record = owned<IAttributeRecord>(c.record);
        EXPECT_FALSE(table->verifyRecord(record));
        EXPECT_EQ(log.takeTexts(), std::vector<std::string>{c.line});
    }
    EXPECT_FALSE(table->verifyRecord(nullptr));
    EXPECT_TRUE(table->verifyRecord(attributeOf("Tempo", kAttributeReal)));
    // With a converter the depth type passes, so the type itself is no reason to fail the check.
    auto depth = owned<IAttributeRecord>(new HandMadeRecord("Level", kAttributeDepth, u"Level"));
    EXPECT_TRUE(table->verifyRecord(depth));
}

TEST_F(MediaTableColumns, RetiringClearsTheColumnsInEveryRowAndKeepsThem)
{
    // The double quote in the id must be doubled inside a quoted SQL identifier, but stands as it
    // is in a string literal.
    auto title = attributeOf(R"(Ti"tle)", kAttributeText);
    auto count = attributeOf("Count", kAttributeInteger);
    ASSERT_TRUE(table->addColumnRecord(title));
    ASSERT_TRUE(table->addColumnRecord(count));
    createMediaTable({title, count});
    ASSERT_TRUE(exec(R"(INSERT INTO attribs (id, type, flags) VALUES ('Ti"tle', 'TEXT', 2))"));
    ASSERT_TRUE(exec(R"(INSERT INTO media (id, url, "Ti""tle", "f_Ti""tle", Count) VALUES )"
                     R"((1, 'file://1/a', 'x', 4, 7), (2, 'file://1/b', 'y', 0, 8))"));
    log.takeTexts();

    ASSERT_TRUE(table->removeAttribute(connection, R"(Ti"tle)"));
    // Retiring sets the lowest bit and keeps the rest: 2 becomes 3.
    EXPECT_EQ(column(R"(SELECT flags FROM attribs WHERE id='Ti"tle')"), std::vector<std::string>{"3"});
    EXPECT_EQ(column(R"(SELECT count(*) FROM media WHERE "Ti""tle" IS NULL AND "f_Ti""tle" IS NULL)"),
              std::vector<std::string>{"2"});
    // The other attribute's values must survive.
    EXPECT_EQ(column("SELECT Count FROM media ORDER BY id"), (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(table->findColumn(R"(Ti"tle)"), nullptr);
    EXPECT_EQ(selectList(), R"(id, depth, url, "Count", "f_Count")");
    EXPECT_EQ(log.takeTexts(),
              (std::vector<std::string>{"MediaDataBase: removing attribute column 'Ti\"tle'\n",
                                        "MediaTable::removeAttribute from [" + addressOf(*table) +
                                            "] for Attribute: Ti\"tle\n"}));
}

TEST_F(MediaTableColumns, RenamingWritesTheDisplayNameAsUtf8)
{
    createMediaTable({});
    ASSERT_TRUE(exec("INSERT INTO attribs (id, type, name, flags) VALUES ('Key', 'TEXT', 'Old', 0)"));
    auto renamed = owned<IAttributeRecord>(new HandMadeRecord("Key", kAttributeText, u"Tonart é"));
    ASSERT_TRUE(table->renameAttribute(connection, renamed));
    EXPECT_EQ(column("SELECT name FROM attribs WHERE id='Key'"), std::vector<std::string>{"Tonart é"});
    EXPECT_EQ(log.takeTexts(), std::vector<std::string>{"MediaTable: renaming attribute'Key'\n"});
}

TEST(MediaTableFlagColumn, IsTheIdBehindF)
{
    String name(static_cast<const char8*>("kept"));
    // A null id leaves the target string untouched.
    MediaTable::flagColumnName(nullptr, name);
    EXPECT_STREQ(name.text8(), "kept");
    // The old text is replaced, not extended.
    MediaTable::flagColumnName("Tempo", name);
    EXPECT_EQ(std::string(Sqlite::utf8Copy(name).text8()), "f_Tempo");
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
