#include "media/database/bulksqlimportwork.h"

#include "base/fbuffer.h"
#include "framework/services/logentry.h"
#include "media/database/importdocument.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/sqlite/importauthorizer.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/service/varnholdaccess.h"

#include <sqlite3.h>

#include <optional>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass BulkInsertMetaDataSQLWork::metaClassRecord("QmMedia::MediaService::BulkInsertMetaDataSQLWork",
                                                     nullptr, nullptr, &BulkInsertBase::metaClassRecord);

namespace
{

std::string bytesOf(const Buffer& line)
{
    return std::string(reinterpret_cast<const char*>(line.bytes()), line.getFillSize());
}

// The line's bytes as UTF-8: read in the code page unless they are UTF-8 already. None
// when a byte has no character in the code page: kept as it is, it would be stored as
// text that is no UTF-8.
std::optional<std::string> utf8Line(const Buffer& line, uint32 codePage)
{
    std::string bytes = bytesOf(line);
    if (codePage == BulkInsertMetaDataSQLWork::kUtf8CodePage || bytes.empty()) return bytes;
    String text(bytes.c_str());
    if (!text.toWideString(codePage) || !text.toMultiByte(kCP_Utf8)) return std::nullopt;
    return text.isEmpty() ? std::string() : std::string(text.text8());
}

} // namespace

BulkInsertMetaDataSQLWork::BulkInsertMetaDataSQLWork(FPath* contentRoot, uint32 codePage)
    : BulkInsertBase(contentRoot), codePage(codePage)
{
}

bool BulkInsertMetaDataSQLWork::executeLine(Sqlite::Connection* connection, const std::string& line)
{
    sqlite3* handle = connection->getHandle();
    if (!handle) return false;
    const char* next = line.c_str();
    while (next && *next)
    {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        const int32 prepared = connection->retryWhileBusy(
            [&] { return sqlite3_prepare_v2(handle, next, -1, &statement, &tail); });
        if (prepared != SQLITE_OK) return false;
        next = tail;
        // Blanks or a comment: nothing to run.
        if (!statement) continue;
        int32 result = SQLITE_ROW;
        while (result == SQLITE_ROW)
            result = connection->retryWhileBusy([&] { return sqlite3_step(statement); });
        sqlite3_finalize(statement);
        if (result != SQLITE_DONE) return false;
    }
    return true;
}

void BulkInsertMetaDataSQLWork::modifyDb(MediaBaseWriter* writer, MediaTable* table,
                                         Sqlite::Connection* connection)
{
    VarnholdAccess access;
    if (!access.isActive()) return;
    IPtr<ILogWriter> log = writer->getLogWriter();
    logPrintf(log, "DataBaseWork - BulkInsertMetaDataSQLWork::modifyDb - %s\n", rootText().c_str());
    if (!connection) return;
    ImportDocumentReader document(root, kSqlDocument);
    if (!document.stream()) return;

    bool failed = false;
    {
        Sqlite::ImportAuthorizer authorizer(connection->getHandle());
        Buffer bytes;
        while (!failed && document.stream()->readLine(bytes, false))
        {
            const std::optional<std::string> line = utf8Line(bytes, codePage);
            failed = !line || !executeLine(connection, *line);
            if (failed)
                logPrintf(log, "BulkInsertMetaDataSQLWork - ERROR: %s",
                          (line ? *line : bytesOf(bytes)).c_str());
        }
    }
    // Outside the authorizer, which denies transaction statements.
    if (failed)
    {
        connection->rollback();
        // The volume ids below are still written, in a transaction of their own.
        connection->beginWrite();
    }
    table->fillVolumeIds(connection);
    document.close();
}

} // namespace Quelmarsh::QmMedia::MediaService
