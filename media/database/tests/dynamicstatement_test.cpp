/*
 * Checks the SQL texts of three writing statements, then the rows they leave in an SQLite table. A
 * test fills the table through createTable, prepares a statement against the same column list,
 * writes, and reads the result back through row as one joined string. The order matters: the table
 * must exist before prepare, and prepare must come before the first write. The insert binds its
 * own values, while the two updates are bound by hand, so those tests also fix the order of the
 * parameters.
 */
#include "framework/filesystem/paths/fpath.h"
#include "media/database/dynamicstatement.h"
#include "media/database/mediaurl.h"
#include "media/database/tests/writer_testsupport.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdstate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each case runs in a process of its own: the facade starts afresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

using Strings = std::vector<std::string>;

class WriterStatements : public MediaFileFixture
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps gtest from running the test body, so no test goes on
        // without the instance.
        ASSERT_NE(VarnholdInstance::instance(), nullptr);
        VarnholdState::instance().onSetupDone();
        volumes.add("/Volumes/Samples", 0x1a);
    }

    // The media table with the columns and the unique url index of a real file.
    void createTable(const ColumnList& list)
    {
        // The member keeps the records alive for the whole test, since the vector below holds bare
        // pointers to them. Tests pass this same list to prepare and insertRow, so names and bound
        // values stay in one order.
        columns = list;
        std::vector<IAttributeRecord*> records;
        for (const auto& record : columns)
            records.push_back(record.get());
        createMediaTable(records);
        // A second row with a stored url conflicts with this index, which gives INSERT OR IGNORE
        // something to ignore.
        ASSERT_TRUE(exec("CREATE UNIQUE INDEX f1 ON media (url)"));
    }

    MediaUrl urlOf(const char16* path)
    {
        FPath native(path);
        return MediaUrl(&native, &volumes);
    }

    // The row of the url as "depth|volume_id|col|f_col|..." with "<null>" for NULL.
    std::string row(const std::string& url, const Strings& names)
    {
        // In SQL, joining anything with NULL gives NULL, so one empty column would wipe out the
        // whole text. That is why ifnull wraps each named column. Names are passed unquoted, as
        // quotedIdentifier adds the quotes.
        std::string select = "SELECT depth || '|' || volume_id";
        for (const auto& name : names)
            select += " || '|' || ifnull(" + quotedIdentifier(name) + ", '<null>')";
        // With no row for the url, at(0) throws and the test fails instead of comparing an empty
        // text.
        return column(select + " FROM media WHERE url='" + url + "'").at(0);
    }

    ColumnList columns;
};

TEST_F(WriterStatements, TextsNameEveryColumnAsAQuotedIdentifier)
{
    // The second id holds a double quote, which SQL writes twice inside a quoted identifier:
    // Odd"Id becomes "Odd""Id".
    const ColumnList list = {attributeOf("A", kAttributeText), attributeOf(R"(Odd"Id)", kAttributeText)};
    std::string insert, update, updateById;
    InsertStatement().buildSql(list, insert);
    UpdateStatement().buildSql(list, update);
    UpdateByIdStatement().buildSql(list, updateById);
    // Three fixed columns and a value and flags column for each of the two attributes make 3 + 2 *
    // 2 = 7 placeholders.
    EXPECT_EQ(insert,
              R"(INSERT OR IGNORE INTO media (url, depth, volume_id, "A", "f_A", "Odd""Id", "f_Odd""Id"))"
              R"( VALUES (?, ?, ?, ?, ?, ?, ?))");
    EXPECT_EQ(update, R"(UPDATE OR IGNORE media SET "A"=?, "f_A"=?, "Odd""Id"=?, "f_Odd""Id"=? WHERE url=?)");
    // Here the url is the first parameter and the id the last, whereas the update by url has the
    // url last. Code that binds by position depends on this.
    EXPECT_EQ(updateById,
              R"(UPDATE OR IGNORE media SET url=?, "A"=?, "f_A"=?, "Odd""Id"=?, "f_Odd""Id"=? WHERE id=?)");
}

TEST_F(WriterStatements, InsertRowBindsEachValueByItsKindWithItsFlags)
{
    // The two object columns differ in the flag given to ObjectRecord: the one with true stores
    // the text "object", the one with false stores NULL. "Missing" gets no value in the set below.
    createTable({attributeOf("Text", kAttributeText), attributeOf("Number", kAttributeInteger),
                 attributeOf("Real", kAttributeReal),
                 owned<IAttributeRecord>(new ObjectRecord("Converted", true)),
                 owned<IAttributeRecord>(new ObjectRecord("Bare", false)),
                 attributeOf("Missing", kAttributeText), attributeOf("Wide", kAttributeText)});
    InsertStatement insert;
    insert.prepare(columns, connection);
    ASSERT_TRUE(insert.isPrepared());

    auto object = attributeOf("Any", kAttributeText);
    auto set = owned(new TestAttributes);
    set->put("Text", FVariant("kick"), 3);
    set->put("Number", FVariant(int64{7}), 0);
    set->put("Real", FVariant(1.5), 4);
    set->put("Converted", FVariant(static_cast<FUnknown*>(object.get())), 5);
    // The flags 6 must not reach the row: a value that cannot be stored takes its flags with it,
    // so both columns read NULL.
    set->put("Bare", FVariant(static_cast<FUnknown*>(object.get())), 6);
    set->put("Wide", FVariant(u"h\u00e9"), 8);

    EXPECT_EQ(insert.insertRow(columns, urlOf(u"/Volumes/Samples/Drums/kick.wav"), set), 0);
    // "Drums/kick.wav" is two steps below the volume, hence depth 2. The flags of "Number" come
    // back as 0 and not as NULL, so flags of zero are stored as a value.
    EXPECT_EQ(row("file://1a/Drums/kick.wav",
                  {"Text", "f_Text", "Number", "f_Number", "Real", "f_Real", "Converted", "f_Converted",
                   "Bare", "f_Bare", "Missing", "f_Missing", "Wide", "f_Wide"}),
              "2|26|kick|3|7|0|1.5|4|object|5|<null>|<null>|<null>|<null>|h\u00e9|8");
}

TEST_F(WriterStatements, AVolumeRootHasDepthZero)
{
    createTable({attributeOf("Text", kAttributeText)});
    InsertStatement insert;
    insert.prepare(columns, connection);
    EXPECT_EQ(insert.insertRow(columns, urlOf(u"/Volumes/Samples"), owned(new TestAttributes)), 0);
    // The url of the root has no slash at its end, and with no names row gives just depth and
    // volume id. The empty attribute set does not stop the insert.
    EXPECT_EQ(row("file://1a", {}), "0|26");
}

// Bindings outlive a reset: a flag left unbound would carry the row before's flags.
TEST_F(WriterStatements, AValueWithoutFlagsGetsNoFlagsOfTheRowBefore)
{
    createTable({attributeOf("Text", kAttributeText)});
    InsertStatement insert;
    insert.prepare(columns, connection);
    auto first = owned(new TestAttributes);
    first->put("Text", FVariant("a"), 9);
    auto second = owned(new TestAttributes);
    // A value with no flags differs from one with flags 0: its flags column has to be NULL. The
    // same prepared statement writes both rows, so a leftover binding would show here as 9.
    second->put("Text", FVariant("b"), std::nullopt);
    insert.insertRow(columns, urlOf(u"/Volumes/Samples/a.wav"), first);
    insert.insertRow(columns, urlOf(u"/Volumes/Samples/b.wav"), second);
    EXPECT_EQ(row("file://1a/a.wav", {"Text", "f_Text"}), "1|26|a|9");
    EXPECT_EQ(row("file://1a/b.wav", {"Text", "f_Text"}), "1|26|b|<null>");
}

TEST_F(WriterStatements, AStoredUrlKeepsItsRowAndStillAnswersZero)
{
    createTable({attributeOf("Text", kAttributeText)});
    InsertStatement insert;
    insert.prepare(columns, connection);
    auto first = owned(new TestAttributes);
    first->put("Text", FVariant("old"), 1);
    auto second = owned(new TestAttributes);
    second->put("Text", FVariant("new"), 2);
    ASSERT_EQ(insert.insertRow(columns, urlOf(u"/Volumes/Samples/a.wav"), first), 0);
    // The answer 0 does not prove that a row was written: the conflict is ignored, and the count
    // and the old value below show that nothing changed.
    EXPECT_EQ(insert.insertRow(columns, urlOf(u"/Volumes/Samples/a.wav"), second), 0);
    EXPECT_EQ(column("SELECT count(*) FROM media"), Strings{"1"});
    EXPECT_EQ(row("file://1a/a.wav", {"Text", "f_Text"}), "1|26|old|1");
}

TEST_F(WriterStatements, AnUnpreparedStatementInsertsNothing)
{
    createTable({attributeOf("Text", kAttributeText)});
    InsertStatement insert;
    // The answer is 1 both times there is no statement to run, and 0 in the tests where a prepared
    // one ran.
    EXPECT_EQ(insert.insertRow(columns, urlOf(u"/Volumes/Samples/a.wav"), owned(new TestAttributes)), 1);
    // A null connection is accepted and leaves the statement unprepared.
    insert.prepare(columns, nullptr);
    EXPECT_FALSE(insert.isPrepared());
    EXPECT_EQ(column("SELECT count(*) FROM media"), Strings{"0"});
}

TEST_F(WriterStatements, AnIdHoldingADoubleQuoteWorksInAllThreeStatements)
{
    createTable({attributeOf(R"(Odd"Id)", kAttributeText)});
    InsertStatement insert;
    UpdateStatement update;
    UpdateByIdStatement updateById;
    insert.prepare(columns, connection);
    update.prepare(columns, connection);
    updateById.prepare(columns, connection);
    ASSERT_TRUE(insert.isPrepared() && update.isPrepared() && updateById.isPrepared());

    auto set = owned(new TestAttributes);
    set->put(R"(Odd"Id)", FVariant("inserted"), 1);
    insert.insertRow(columns, urlOf(u"/Volumes/Samples/a.wav"), set);
    EXPECT_EQ(row("file://1a/a.wav", {R"(Odd"Id)", R"(f_Odd"Id)"}), "1|26|inserted|1");

    set->put(R"(Odd"Id)", FVariant("updated"), 2);
    Sqlite::Statement& byUrl = *update.getStatement();
    // bindAttributeColumns moves the parameter on by two for each attribute, one for the value and
    // one for the flags. Starting at 1 with one attribute, it leaves 3, the place of the url in
    // the WHERE clause.
    int32 parameter = 1;
    bindAttributeColumns(byUrl, columns, set, parameter);
    byUrl.bindText(parameter, "file://1a/a.wav");
    byUrl.execute();
    EXPECT_EQ(row("file://1a/a.wav", {R"(Odd"Id)", R"(f_Odd"Id)"}), "1|26|updated|2");

    set->put(R"(Odd"Id)", FVariant("moved"), 3);
    Sqlite::Statement& byId = *updateById.getStatement();
    // The update by id takes the new url at 1, the attribute at 2 and 3, and the id at 4.
    byId.bindText(1, "file://1a/b.wav");
    parameter = 2;
    bindAttributeColumns(byId, columns, set, parameter);
    // The table holds a single row, so the first id found is the one to move.
    byId.bindInt64(parameter, std::stoll(column("SELECT id FROM media").at(0)));
    byId.execute();
    // The row is now found under the new url. Depth and volume id are not part of the update and
    // keep the values of the insert.
    EXPECT_EQ(row("file://1a/b.wav", {R"(Odd"Id)", R"(f_Odd"Id)"}), "1|26|moved|3");
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
