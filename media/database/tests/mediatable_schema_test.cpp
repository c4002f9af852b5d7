/*
 * Checks the media table together with the service's attribute registry: creating the tables in an
 * empty file, opening a file that has them, adding and retiring columns at run time, and building
 * filter SQL. What is registered before create gets its columns there; what is registered later is
 * missing in the file until open or addColumn brings it in. To reopen, a test makes a second table
 * object on the same connection, which has to learn its columns from the file and the registry.
 * Results are checked on three sides: the object's column list, the file as SQL shows it, and the
 * log lines.
 */
#include "media/database/filtersql.h"
#include "media/database/tests/mediatable_testsupport.h"
#include "media/model/io/rawfilter.h"
#include "media/model/iuserattribute.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each case runs in a process of its own: the facade with its registry starts empty.
namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

using Strings = std::vector<std::string>;

// Joins the database file of the base fixture with the process-wide registry. The registry
// outlives a table object, which is what lets a second object find the same attributes.
class MediaTableSchema : public MediaFileFixture
{
protected:
    // The facade in FactorySetup, where the registry may be read and changed.
    void SetUp() override
    {
        ASSERT_NE(VarnholdInstance::instance(), nullptr);
        // The two steps must come in this order. If they do not end in the expected state, the
        // assertion below fails and the test body is not run.
        VarnholdState::instance().onSetupDone();
        VarnholdState::instance().onBackendSetupDone();
        ASSERT_STREQ(VarnholdState::instance().currentState()->getName(), "FactorySetup");
    }

    // The id serves as display name too. It is widened character by character, so it has to be
    // ASCII.
    void registerAttribute(const char8* id, int32 type, int16 precision = 2, uint32 flags = 0)
    {
        const std::u16string name = wideOf(id);
        // Zero is the result for a successful registration.
        ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                      id, name.c_str(), type, precision, flags, nullptr, nullptr),
                  0);
    }

    IAttributeRecord* registered(const char8* id)
    {
        return VarnholdInstance::instance()->getAttributes()->findAttribute(id);
    }

    // SQLite keeps the text of the CREATE TABLE statement, so types, quoting and column order can
    // be compared exactly. Without a media table at(0) throws and the test fails.
    std::string mediaDefinition() { return column("SELECT sql FROM sqlite_master WHERE name='media'").at(0); }

    // Reads the list of the table object, which can differ from the columns the file holds.
    Strings columnIds()
    {
        Strings ids;
        for (const auto& record : table->getColumns())
            ids.emplace_back(record->getName());
        return ids;
    }

    // The address in brackets, as the table's log lines print it.
    std::string at() { return "[0x" + hex(reinterpret_cast<unsigned long long>(table.get())) + "]"; }

    static std::string hex(unsigned long long value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%llx", value);
        return text;
    }

    // The create method does not make these two tables, so tests that open a file add them. Each
    // gets one row to show whether open empties it.
    void createFilterTables()
    {
        ASSERT_TRUE(exec("CREATE TABLE filter_media_id (client INTEGER, media_id INTEGER)"));
        ASSERT_TRUE(exec("CREATE TABLE filter_volume_id (client INTEGER, volume_id INTEGER)"));
        ASSERT_TRUE(exec("INSERT INTO filter_media_id VALUES (1, 2)"));
        ASSERT_TRUE(exec("INSERT INTO filter_volume_id VALUES (1, 3)"));
    }
};

TEST_F(MediaTableSchema, CreateGivesEverySupportedRecordItsColumns)
{
    // A mixture of cases: a url attribute that gets no columns, an id that needs quoting, a depth
    // attribute without converter, and precisions on a real and an integer attribute.
    registerAttribute("MediaType", kAttributeText);
    registerAttribute("FilePath", kAttributeUrl);
    registerAttribute("Tempo", kAttributeReal, 3);
    registerAttribute(R"(Odd"Id)", kAttributeText);
    registerAttribute("Level", kAttributeDepth);
    registerAttribute("Bpm", kAttributeInteger, 5);

    ASSERT_TRUE(table->create(connection));
    EXPECT_EQ(schemaNames(), (Strings{"attribs", "f1", "f2", "f3", "groups", "media", "special_locations"}));
    // FilePath adds nothing, as it is not supported as a column. "Level" stands without a type
    // name, which SQLite allows, and still has its flags column.
    EXPECT_EQ(mediaDefinition(),
              R"(CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT, volume_id INTEGER,)"
              R"("MediaType" TEXT,"f_MediaType" INTEGER,"Tempo" REAL,"f_Tempo" INTEGER,"Odd""Id" TEXT,)"
              R"("f_Odd""Id" INTEGER,"Level" ,"f_Level" INTEGER,"Bpm" INTEGER,"f_Bpm" INTEGER))");

    // The depth record has no converter: columns in the file, but no entry and no row.
    EXPECT_EQ(columnIds(), (Strings{"MediaType", "Tempo", R"(Odd"Id)", "Bpm"}));
    // FilePath was registered second and Level fifth, but only accepted records count; MediaType
    // is the first of them.
    EXPECT_EQ(table->getMediaTypeColumn(), 3);
    // The || operator gives NULL as soon as one side is NULL, hence the ifnull around the group.
    // Only the real attribute keeps its precision: Tempo stores 3, while Bpm was registered with 5
    // and stores 0.
    EXPECT_EQ(
        column("SELECT id || '|' || type || '|' || typeof(type) || '|' || name || '|' || precision || '|' || "
               "flags || '|' || ifnull(group_id, 'NULL') FROM attribs ORDER BY rowid"),
        (Strings{"MediaType|TEXT|text|MediaType|0|0|NULL", "Tempo|REAL|text|Tempo|3|0|NULL",
                 R"(Odd"Id|TEXT|text|Odd"Id|0|0|NULL)", "Bpm|INTEGER|text|Bpm|0|0|NULL"}));
    EXPECT_EQ(log.takeTexts(), (Strings{"MediaTable::create - skipping not isSupported for 'FilePath'\n",
                                        "IAttributeRecord verify - ERROR - no converter for 'Level'\n",
                                        "MediaTable::addColumnRecord to " + at() + " - verify ERROR\n"}));

    // The quoted id is a working column.
    ASSERT_TRUE(exec(R"(INSERT INTO media (url, "Odd""Id", "f_Odd""Id") VALUES ('file://1/a', 'x', 4))"));
    // Value and flags come back joined, 'x' and 4, so both quoted names reach real columns.
    EXPECT_EQ(column(R"(SELECT "Odd""Id" || "f_Odd""Id" FROM media)"), Strings{"x4"});
}

TEST_F(MediaTableSchema, OpenWithoutMediaTableChangesNothing)
{
    ASSERT_TRUE(exec("CREATE TABLE other (a INTEGER)"));
    registerAttribute("Tempo", kAttributeReal);
    // Starts as true, so that false afterwards proves that open has set it.
    bool queryFailed = true;
    EXPECT_FALSE(table->open(connection, 3, 6, 0, &queryFailed));
    EXPECT_FALSE(queryFailed);
    // The registered Tempo must not lead open to create tables in a file that is not a media file.
    EXPECT_EQ(schemaNames(), Strings{"other"});
    EXPECT_TRUE(table->getColumns().empty());

    // A connection that cannot ask is told apart from a file without the table.
    Sqlite::Connection* closed = database->acquireConnection(false);
    // A closed connection makes the query itself fail, which open reports through the flag while
    // its return value is the same as before.
    closed->close();
    EXPECT_FALSE(table->open(closed, 3, 6, 0, &queryFailed));
    EXPECT_TRUE(queryFailed);
    database->releaseConnection(closed);
}

TEST_F(MediaTableSchema, OpenReadsTheStoredColumnsAndAddsTheMissingOnes)
{
    registerAttribute("MediaType", kAttributeText);
    registerAttribute("Tempo", kAttributeReal);
    ASSERT_TRUE(table->create(connection));
    createFilterTables();
    // Two stored rows that open has to pass over: one for an attribute that will be registered as
    // a url, and one without an id.
    ASSERT_TRUE(
        exec("INSERT INTO attribs (id, type, name, precision, flags) VALUES ('FilePath', 'TEXT', 'x', 0, 0), "
             "(NULL, 'TEXT', 'x', 0, 0)"));

    // Registered only after create, so the file has no columns for either of them.
    registerAttribute("FilePath", kAttributeUrl);
    registerAttribute("Genre", kAttributeText);
    // A new object starts with an empty column list, so nothing is carried over from the one that
    // created the file.
    auto reopened = owned(new MediaTable(&volumes));
    reopened->setLogWriter(&log);
    log.takeTexts();
    ASSERT_TRUE(reopened->open(connection, 3, 6, 0));

    Strings ids;
    for (const auto& record : reopened->getColumns())
        ids.emplace_back(record->getName());
    // The stored columns come first in their old order, then the missing one is appended. This
    // keeps MediaType at index 3.
    EXPECT_EQ(ids, (Strings{"MediaType", "Tempo", "Genre"}));
    EXPECT_EQ(reopened->getMediaTypeColumn(), 3);
    // The pattern matches the value column and its f_ column, so both must have been added to the
    // file.
    EXPECT_EQ(column("SELECT name FROM pragma_table_info('media') WHERE name LIKE '%Genre'"),
              (Strings{"Genre", "f_Genre"}));
    // Opening empties both filter tables. UNION ALL is needed to keep two equal rows; UNION would
    // merge them into one.
    EXPECT_EQ(column("SELECT count(*) FROM filter_media_id UNION ALL SELECT count(*) FROM filter_volume_id"),
              (Strings{"0", "0"}));
    const Strings lines = log.takeTexts();
    // Opening may log other lines too, so only the number of these two is checked.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "MediaTable::initReadAttribsTable - ERROR - not supported: 'FilePath'\n"),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "AttribsTableEntry - attrId == Null ERROR\n"), 1);
}

TEST_F(MediaTableSchema, OpenUpgradesByTheStoredVersion)
{
    registerAttribute("MediaContentSet", kAttributeText);
    ASSERT_TRUE(table->create(connection));
    createFilterTables();
    auto reopened = owned(new MediaTable(&volumes));
    // With 3.6.0 passed as the stored version the index is not made, although the file lacks it:
    // the version decides, not the contents of the file.
    ASSERT_TRUE(reopened->open(connection, 3, 6, 0));
    EXPECT_EQ(column("SELECT count(*) FROM sqlite_master WHERE name='idxMediaContentSet'"), Strings{"0"});
    // The same file passed as 3.5.0 goes through the upgrade and gets the index.
    ASSERT_TRUE(reopened->open(connection, 3, 5, 0));
    EXPECT_EQ(column("SELECT count(*) FROM sqlite_master WHERE name='idxMediaContentSet'"), Strings{"1"});
}

TEST_F(MediaTableSchema, AddingColumnsAtRunTime)
{
    registerAttribute("MediaType", kAttributeText);
    ASSERT_TRUE(table->create(connection));
    // Registered after create, so the attribute is known to the service but not yet to the file or
    // the table object.
    registerAttribute("Genre", kAttributeText, 2, 0x10);
    IAttributeRecord* genre = registered("Genre");

    ASSERT_TRUE(table->addColumn(connection, genre));
    EXPECT_EQ(columnIds(), (Strings{"MediaType", "Genre"}));
    // The registered 0x10 is not stored as it is; the row holds 2. Unlike the rows written by
    // create, this one has a group.
    EXPECT_EQ(column("SELECT type || '|' || flags || '|' || group_id FROM attribs WHERE id='Genre'"),
              Strings{"TEXT|2|Various"});
    // The group named in the attribute's row gets a row of its own, without a name.
    EXPECT_EQ(column("SELECT id || '|' || ifnull(name, 'NULL') FROM groups"), Strings{"Various|NULL"});
    // Kept to show later that retiring and adding again leaves the set of columns unchanged.
    const Strings definition = column("SELECT name FROM pragma_table_info('media')");

    log.takeTexts();
    // The column is in the list already, so a second add is refused and logged.
    EXPECT_FALSE(table->addColumn(connection, genre));
    EXPECT_EQ(log.takeTexts(),
              Strings{"MediaTable::addColumn to " + at() + " - already exists ERROR for 'Genre'\n"});

    // Retired and brought back: the old columns, the retired bit cleared, values NULL.
    ASSERT_TRUE(exec("INSERT INTO media (url, Genre, f_Genre) VALUES ('file://1/a', 'Dub', 1)"));
    ASSERT_TRUE(table->removeAttribute(connection, "Genre"));
    // The stored 2 gains the lowest bit and becomes 3, which marks the attribute as retired.
    EXPECT_EQ(column("SELECT flags FROM attribs WHERE id='Genre'"), Strings{"3"});
    ASSERT_TRUE(table->addColumn(connection, genre));
    EXPECT_EQ(column("SELECT flags FROM attribs WHERE id='Genre'"), Strings{"2"});
    // Adding again must reuse the pair of columns that stayed in the file.
    EXPECT_EQ(column("SELECT name FROM pragma_table_info('media')"), definition);
    // The value 'Dub' and its flag 1 were cleared when the column was retired and do not return.
    // Each part has its own ifnull, as a single NULL would make the whole result NULL.
    EXPECT_EQ(column("SELECT ifnull(Genre, 'NULL') || ifnull(f_Genre, 'NULL') FROM media"),
              Strings{"NULLNULL"});
    EXPECT_EQ(columnIds(), (Strings{"MediaType", "Genre"}));
}

// A url attribute is the url column itself: adding it leaves the file as it was.
TEST_F(MediaTableSchema, AUrlAttributeGetsNoColumnsOfItsOwn)
{
    registerAttribute("MediaType", kAttributeText);
    ASSERT_TRUE(table->create(connection));
    registerAttribute("FilePath", kAttributeUrl);
    const Strings definition = column("SELECT name FROM pragma_table_info('media')");

    // Drops the lines written by create, so that only the refusal is compared.
    log.takeTexts();
    EXPECT_FALSE(table->addColumn(connection, registered("FilePath")));
    EXPECT_EQ(log.takeTexts(), Strings{"MediaTable::addColumn [not supported ERROR] to " + at() +
                                       " for Attribute: FilePath\n"});
    // The refusal comes before anything is written, so no attribs row is left behind.
    EXPECT_EQ(column("SELECT count(*) FROM attribs WHERE id='FilePath'"), Strings{"0"});
    EXPECT_EQ(column("SELECT name FROM pragma_table_info('media')"), definition);
    EXPECT_EQ(columnIds(), Strings{"MediaType"});
}

TEST_F(MediaTableSchema, OpenDefinesStoredGroupsAndUserAttributesTheServiceLacks)
{
    registerAttribute("MediaType", kAttributeText);
    ASSERT_TRUE(table->create(connection));
    createFilterTables();
    // Three cases for a stored group: G7 is unknown to the service, G8 will be known there under
    // another name, and G9 has no name.
    ASSERT_TRUE(
        exec("INSERT INTO groups (id, name) VALUES ('G7', 'Drum Kits'), ('G8', 'Stored'), ('G9', NULL)"));
    // Mood is in use with flags 0, while Gone has the retired bit set. Neither is registered with
    // the service, and only Mood gets columns in the media table below.
    ASSERT_TRUE(exec("INSERT INTO attribs (id, type, name, precision, flags, group_id) VALUES "
                     "('Mood', 'TEXT', 'Mood Name', 0, 0, 'G7'), ('Gone', 'TEXT', 'Gone', 0, 1, 'G7')"));
    ASSERT_TRUE(exec("ALTER TABLE media ADD COLUMN \"Mood\" TEXT"));
    ASSERT_TRUE(exec("ALTER TABLE media ADD COLUMN \"f_Mood\" INTEGER"));
    VarnholdAccess access;
    // Must come before open, to show that a name the service already has wins over the stored one.
    ASSERT_TRUE(access.defineGroup("G8", u"Known"));

    auto reopened = owned(new MediaTable(&volumes));
    reopened->setLogWriter(&log);
    ASSERT_TRUE(reopened->open(connection, 3, 6, 0));

    EXPECT_EQ(std::u16string(access.getGroupName("G7")), u"Drum Kits");
    EXPECT_EQ(std::u16string(access.getGroupName("G8")), u"Known");
    // A group stored without a name takes its id as name.
    EXPECT_EQ(std::u16string(access.getGroupName("G9")), u"G9");

    IAttributeRecord* mood = access.lookupAttributeRecord("Mood");
    ASSERT_NE(mood, nullptr);
    EXPECT_EQ(std::u16string(mood->getDisplayName()), u"Mood Name");
    EXPECT_STREQ(access.getAttributeGroup("Mood"), "G7");
    ASSERT_NE(reopened->findColumn("Mood"), nullptr);

    // A retired attribute is still made known to the service, marked as removed, but gets no entry
    // in the column list.
    IUserAttribute* gone = access.getUserAttribute("Gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->isRemoved());
    EXPECT_EQ(reopened->findColumn("Gone"), nullptr);
    // None of these stored rows is an error, not even the retired one without columns.
    for (const std::string& line : log.takeTexts())
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
}

TEST_F(MediaTableSchema, FiltersLookTheirAttributesUpInTheService)
{
    // FileName is only registered here: the table object has no columns and the file no tables, so
    // the filter can find the attribute's type only through the service.
    registerAttribute("FileName", kAttributeText);
    FilterSqlContext context(*table);
    String out;
    Raw::Filter* filter = Raw::Filter::newCondition("FileName", ICondition::kEqual, "Drum");
    EXPECT_TRUE(filterToSql(context, out, filter));
    filter->release();
    // An equal condition on FileName also accepts the name with an extension: 'Drum' matches Drum
    // and Drum.wav, but not Drums.wav.
    EXPECT_EQ(std::string(Sqlite::utf8Copy(out).text8()),
              R"( ("FileName" LIKE 'Drum' OR "FileName" LIKE 'Drum.%'))");
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
