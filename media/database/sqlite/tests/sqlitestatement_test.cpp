/*
 * Checks statements from prepare through bind and step to the column reads, the classes that tie a
 * transaction to a statement's lifetime, and the helpers for logging, quoting and table lookup.
 * Most tests borrow one pooled connection and put the statement in an inner block, because its
 * destructor may commit and has to run before the outcome is checked. Failures are read from the
 * statement's last result and from the lines in the fixture's log. Stored rows are counted over a
 * second connection, so only committed ones show.
 */
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqliteresult.h"
#include "media/database/sqlite/tests/sqlite_testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace Quelmarsh::Sqlite::Testing
{

namespace
{

// A pooled connection for one test, given back at the end.
class Lent
{
public:
    // Must be declared after the fixture, so that it is destroyed first and the connection is back
    // before the database closes.
    explicit Lent(SqliteFixture& fixture)
        : fixture(fixture), connection(fixture.database->acquireConnection(false))
    {
    }
    ~Lent() { fixture.database->releaseConnection(connection); }
    Connection* operator->() const { return connection; }
    // Lets the holder be passed wherever a Connection pointer is expected, such as to a
    // statement's constructor.
    operator Connection*() const { return connection; }

private:
    SqliteFixture& fixture;
    Connection* connection;
};

std::string hexOfColumnB(Connection* connection)
{
    Statement select(connection, "SELECT hex(b) FROM t");
    return select.step() ? select.getText(0) : "<none>";
}

} // namespace

TEST(SqliteStatement, QueryBaseStepsOnlyInsideATransaction)
{
    SqliteFixture fixture;
    Lent connection(fixture);
    {
        // The last argument keeps the statement from beginning a transaction, and none is open on
        // the connection, so execute() has to refuse.
        QueryBase insert(connection, "INSERT INTO t VALUES (1, 'x')", true);
        EXPECT_FALSE(insert.execute());
        // A completed INSERT would have left SQLITE_DONE here.
        EXPECT_EQ(insert.getLastResult(), SQLITE_OK) << "the statement was prepared, never stepped";
    }
    EXPECT_EQ(fixture.rowCount(), 0);
}

TEST(SqliteStatement, QueryBeginsAndCommitsUnlessToldNotTo)
{
    SqliteFixture fixture;
    Lent connection(fixture);
    {
        // The constructor begins the transaction and the end of the block commits it.
        Query query(connection, "SELECT count(*) FROM t", false);
        EXPECT_TRUE(connection->isInTransaction());
        EXPECT_FALSE(sqlite3_get_autocommit(connection->getHandle()));
        EXPECT_TRUE(query.execute());
    }
    EXPECT_FALSE(connection->isInTransaction());
    EXPECT_TRUE(sqlite3_get_autocommit(connection->getHandle()));

    {
        Query query(connection, "SELECT count(*) FROM t", true);
        EXPECT_FALSE(connection->isInTransaction());
        // Begun after the query was made, so it is the caller's. A destructor that committed
        // whatever it found open would end it at the brace.
        ASSERT_TRUE(connection->beginRead());
    }
    EXPECT_TRUE(connection->isInTransaction()) << "noTransaction leaves the caller's transaction open";
    EXPECT_TRUE(connection->commit());
}

TEST(SqliteStatement, TransactionMadeInsideATransactionCommitsIt)
{
    SqliteFixture fixture;
    Lent connection(fixture);
    ASSERT_TRUE(connection->beginWrite());
    ASSERT_TRUE(connection->exec("INSERT INTO t VALUES (1, 'x')"));
    {
        // Joins the transaction begun above, and its destructor commits that one with both rows. A
        // caller who nests it this way cannot roll back the first insert afterwards.
        Transaction insert(connection, "INSERT INTO t VALUES (2, 'y')", false);
        EXPECT_TRUE(insert.execute());
    }
    EXPECT_FALSE(connection->isInTransaction());
    EXPECT_EQ(fixture.rowCount(), 2);
}

TEST(SqliteStatement, TextIsStoredAsUtf8)
{
    struct Case
    {
        const char* name;
        String text;
        const char* storedHex;
    };
    // In Mac Roman the byte 8E is é, U+00E9, which is C3 A9 in UTF-8. The UTF-16 case adds U+4E2D,
    // stored as E4 B8 AD. The quote in a'b stays a single 27, since bound text needs no escaping.
    const Case cases[] = {
        {"8-bit Mac Roman", String("\x8E"), "C3A9"},
        {"8-bit ASCII", String("a'b"), "612762"},
        {"UTF-16", String(u"\u00e9\u4e2d"), "C3A9E4B8AD"},
        {"empty", String(), ""},
    };
    for (const Case& c : cases)
    {
        // A new database for each case, so the table holds just the one row that is read back.
        SqliteFixture fixture;
        Lent connection(fixture);
        {
            Statement insert(connection, "INSERT INTO t (b) VALUES (?)");
            EXPECT_TRUE(insert.bindString(1, c.text)) << c.name;
            insert.execute();
        }
        EXPECT_EQ(hexOfColumnB(connection), c.storedHex) << c.name;
    }
}

TEST(SqliteStatement, ValuesRoundTripAndColumnsRead)
{
    SqliteFixture fixture;
    Lent connection(fixture);
    ASSERT_TRUE(connection->exec("CREATE TABLE v (i INTEGER, j INTEGER, d REAL, s TEXT, n TEXT)"));
    {
        Statement insert(connection, "INSERT INTO v VALUES (?, ?, ?, ?, ?)");
        insert.bindInt(1, -7);
        insert.bindInt64(2, INT64_C(0x123456789a));
        // Needs more than 32 bits, so a value cut to an int on the way in or out would not compare
        // equal.
        insert.bindDouble(3, 2.5);
        // 2.5 has an exact binary form, so the plain comparison below is sound.
        insert.bindText(4, "\xc3\xa9t\xc3\xa9");
        // A null pointer is stored as SQL NULL, not as empty text. Parameters count from 1, while
        // the columns read below count from 0.
        insert.bindText(5, nullptr);
        EXPECT_TRUE(insert.execute());
        EXPECT_EQ(insert.lastInsertRowId(), 1);
    }
    Statement select(connection, "SELECT * FROM v");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnCount(), 5);
    EXPECT_EQ(select.getInt(0), -7);
    EXPECT_EQ(select.getInt64(1), INT64_C(0x123456789a));
    EXPECT_EQ(select.getDouble(2), 2.5);
    String text;
    select.getString(3, text);
    // Text comes back as UTF-16 although it was bound as UTF-8.
    EXPECT_TRUE(text.isWideString());
    EXPECT_EQ(std::u16string(text.text16()), u"\u00e9t\u00e9");
    EXPECT_TRUE(select.isNull(4));
    EXPECT_FALSE(select.isNull(0));
    EXPECT_FALSE(select.step());
    // Running out of rows is not a failure. The code is still written through the pointer when the
    // answer is false, here SQLITE_DONE.
    EXPECT_FALSE(select.failed());
    int32 code = 0;
    select.failed(&code);
    EXPECT_EQ(code, SQLITE_DONE);
}

TEST(SqliteStatement, FailedPrepareAnswersNeutralValues)
{
    SqliteFixture fixture;
    Lent connection(fixture);
    fixture.log.takeLines();
    Statement broken(connection, "SELECT * FROM missing");
    EXPECT_FALSE(broken.isStmtValid());
    EXPECT_TRUE(broken.isConnectionValid());
    int32 code = 0;
    EXPECT_TRUE(broken.failed(&code));
    EXPECT_EQ(code, SQLITE_ERROR);
    EXPECT_FALSE(broken.step());
    EXPECT_FALSE(broken.bindInt(1, 1));
    EXPECT_EQ(broken.columnCount(), 0);
    EXPECT_EQ(broken.getInt64(0), 0);
    EXPECT_EQ(std::string(broken.getText(0)), "");
    EXPECT_TRUE(broken.isNull(0));
    const auto lines = fixture.log.takeTexts();
    // Stepping and reading columns on a broken statement stay silent, so a caller that ignores the
    // failed prepare does not flood the log.
    ASSERT_EQ(lines.size(), 2u) << "the prepare and the bind";
    EXPECT_EQ(lines[0].rfind("SQLITE_ERROR: \"no such table: missing\" [", 0), 0u) << lines[0];

    // A null connection is allowed and gives the same neutral answers.
    Statement none(nullptr, "SELECT 1");
    EXPECT_FALSE(none.isConnectionValid());
    EXPECT_FALSE(none.step());
    EXPECT_EQ(none.lastInsertRowId(), 0);
}

TEST(SqliteStatement, StatementWhoseTableWentAwayFailsInsteadOfLooping)
{
    SqliteFixture fixture;
    Lent connection(fixture);
    Statement select(connection, "SELECT a FROM t");
    ASSERT_TRUE(select.isStmtValid());
    sqlite3* other = fixture.rawConnection();
    // Changes the schema behind the prepared statement. SQLite prepares it again inside the step
    // and finds no table, an error that retrying cannot cure.
    ASSERT_EQ(sqlite3_exec(other, "DROP TABLE t", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_FALSE(select.step());
    EXPECT_EQ(select.getLastResult(), SQLITE_ERROR);
}

TEST(SqliteHelpers, ResultLinesNameTheCodeAndTheHandle)
{
    SqliteFixture fixture;
    Lent connection(fixture);
    struct Case
    {
        int32 code;
        const char* name;
    };
    // 27 and -1 have no name in the table. 261 is 5 + 256, an extended form of SQLITE_BUSY, and is
    // not cut down to its low byte 5.
    const Case cases[] = {{0, "SQLITE_OK"},           {5, "SQLITE_BUSY"},         {26, "SQLITE_NOTADB"},
                          {27, "SQLITE_UNKNOWN_ERR"}, {100, "SQLITE_ROW"},        {101, "SQLITE_DONE"},
                          {-1, "SQLITE_UNKNOWN_ERR"}, {261, "SQLITE_UNKNOWN_ERR"}};
    fixture.log.takeLines();
    for (const Case& c : cases)
    {
        logResult(connection->getHandle(), c.code, &fixture.log);
        char expected[128];
        // The quoted message comes from the handle, not from the code passed in. Nothing has
        // failed on this handle, so it reads "not an error" even beside SQLITE_BUSY.
        std::snprintf(
            expected, sizeof expected, "%s: \"not an error\" [%llx]\n", c.name,
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(connection->getHandle())));
        const auto lines = fixture.log.takeTexts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], expected);
    }
    logResult(connection->getHandle(), 27, nullptr); // no writer: nothing to write to
}

TEST(SqliteHelpers, EscapeQuotesDoublesThemInUtf8)
{
    struct Case
    {
        String text;
        const char* escaped;
    };
    // Each quote is doubled by itself, so two become four. The byte 8E followed by a quote is
    // first converted and ends as C3 A9 27 27.
    const Case cases[] = {
        {String("it's"), "it''s"},       {String("plain"), "plain"},
        {String("''"), "''''"},          {String(u"l'\u00e9"), "l''\xc3\xa9"},
        {String("\x8E'"), "\xc3\xa9''"},
    };
    for (const Case& c : cases)
    {
        // The text is changed in place, so each case works on a copy.
        String text(c.text);
        escapeQuotes(text);
        EXPECT_FALSE(text.isWideString());
        EXPECT_EQ(std::string(text.text8()), c.escaped);
    }
}

TEST(SqliteHelpers, TableExistsTellsAMissingTableFromAFailedQuery)
{
    SqliteFixture fixture;
    Lent connection(fixture);
    // Starts as true, so the first lookup has to clear it.
    bool failed = true;
    EXPECT_TRUE(tableExists(connection, "t", &failed));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(tableExists(connection, "missing", &failed));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(connection->isInTransaction());

    // A file that is no database: the question cannot be asked.
    const std::string garbage = fixture.folder / "garbage.db";
    // The temporary stream closes at the end of this statement, so all 4096 bytes are in the file
    // before it is opened.
    std::ofstream(garbage) << std::string(4096, 'x');
    FNPath* path = FNPath::newFromUtf8(garbage);
    auto* broken = new Connection(fixture.database, false);
    // SQLite does not read the header until the first access, so opening garbage succeeds and the
    // lookup is what fails.
    ASSERT_TRUE(broken->open(*path));
    EXPECT_FALSE(tableExists(broken, "t", &failed));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(tableExists(nullptr, "t", &failed));
    EXPECT_TRUE(failed);
    broken->release();
    path->release();
}

} // namespace Quelmarsh::Sqlite::Testing
