#pragma once

#include "base/funknownimpl.h"
#include "media/database/mediatable.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/tests/sqlite_testsupport.h"
#include "media/database/tests/mediaurl_testsupport.h"
#include "media/model/attributerecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

inline std::u16string wideOf(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// A registry-made record whose display name is its id.
inline IPtr<IAttributeRecord> attributeOf(const std::string& id, int32 type)
{
    const std::u16string name = wideOf(id);
    return owned<IAttributeRecord>(AttributeRecord::create(id.c_str(), name.c_str(), type, 2, 0, nullptr));
}

// A record with whatever fields a test needs, also those the registry never makes
// (no converter, no name, the depth type with a converter). The converter is borrowed
// from a text record.
class HandMadeRecord : public FUnknownImpl::ImplementsImpl<IAttributeRecord>
{
public:
    HandMadeRecord(std::string id, int32 type, std::u16string name, bool withConverter = true)
        : id(std::move(id)), type(type), name(std::move(name)),
          converterSource(withConverter ? attributeOf("FileName", kAttributeText) : IPtr<IAttributeRecord>())
    {
    }

    const char8* getName() override { return id.c_str(); }
    int32 getType() override { return type; }
    bool hasFlags(uint32) override { return false; }
    const char16* getDisplayName() override { return name.c_str(); }
    int32 getPrecision() override { return 0; }
    IAttributeValueConverter* getValueConverter() override
    {
        return converterSource ? converterSource->getValueConverter() : nullptr;
    }

private:
    std::string id;
    int32 type;
    std::u16string name;
    IPtr<IAttributeRecord> converterSource;
};

// A database file in a temporary folder with one read-write connection inside a write
// transaction, a media table object over stand-in volumes, and a recorder for the
// table's lines. Closed the way its owners close it; the transaction is committed.
class MediaFileFixture : public ::testing::Test
{
protected:
    MediaFileFixture()
    {
        FNPath* path = FNPath::newFromUtf8(folder / "varnhold3.db");
        database = new Sqlite::Database(*path);
        path->release();
        database->setLogWriter(&sqlLog);
        connection = database->acquireConnection(false);
        connection->beginWrite();
        table = owned(new MediaTable(&volumes));
        table->setLogWriter(&log);
    }
    ~MediaFileFixture() override
    {
        connection->commit();
        database->releaseConnection(connection);
        database->lock();
        database->unlock();
        database->release();
    }

    bool exec(const std::string& sql) { return connection->exec(sql.c_str()); }

    // The media table as a file of the newest version has it, with the columns of the
    // records, and the attribs table.
    void createMediaTable(const std::vector<IAttributeRecord*>& records)
    {
        std::string sql =
            "CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT, volume_id INTEGER";
        for (IAttributeRecord* record : records)
            sql += "," + quotedIdentifier(record->getName()) + " TEXT," +
                   quotedIdentifier(std::string("f_") + record->getName()) + " INTEGER";
        ASSERT_TRUE(exec(sql + ")"));
        ASSERT_TRUE(
            exec("CREATE TABLE attribs (id TEXT PRIMARY KEY, type INTEGER, name TEXT, precision INTEGER, "
                 "flags INTEGER, group_id TEXT)"));
    }

    // The first column of every row of the query, NULL as "<null>".
    std::vector<std::string> column(const std::string& sql)
    {
        std::vector<std::string> values;
        Sqlite::Statement query(connection, sql.c_str());
        while (query.step())
            values.push_back(query.isNull(0) ? "<null>" : query.getText(0));
        return values;
    }

    // Names of the tables and indexes the file holds, in name order.
    std::vector<std::string> schemaNames()
    {
        return column("SELECT name FROM sqlite_master WHERE type IN ('table','index') AND name NOT LIKE "
                      "'sqlite_autoindex%' ORDER BY name");
    }

    std::string selectList()
    {
        String list;
        table->selectColumns(list);
        return Sqlite::utf8Copy(list).text8();
    }

    FS::Testing::TemporaryFolder folder;
    Quelmarsh::Testing::LineRecorder log;
    Quelmarsh::Testing::LineRecorder sqlLog;
    StandInVolumes volumes;
    Sqlite::Database* database = nullptr;
    Sqlite::Connection* connection = nullptr;
    IPtr<MediaTable> table;
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
