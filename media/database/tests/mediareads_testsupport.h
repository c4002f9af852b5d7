#pragma once

#include "base/funknownimpl.h"
#include "media/database/mediareadsource.h"
#include "media/database/tests/mediatable_testsupport.h"
#include "media/model/iattributes.h"
#include "media/model/imediareceiver.h"
#include "media/model/imedium.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/variantvalues.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// A receiver that logs the blocks it gets (the file path of each medium), with a
// settable maximum block size. cancel runs the registered hooks under the lock that
// removeCancelHook takes, so a hook is never called once it was removed.
class RecordingReceiver : public FUnknownImpl::ImplementsImpl<IMediaReceiver>
{
public:
    void onResult(ITList<IMedium>* results) override
    {
        std::vector<std::string> block;
        std::vector<std::string> columns;
        for (int32 i = 0; i < results->size(); ++i)
        {
            FVariant columnList;
            const bool hasColumns = results->at(i)->getAttributes()->get("RawColumns", columnList) == kResultOk;
            columns.push_back(hasColumns && columnList.getString8() ? columnList.getString8() : "");
            rawRows += results->at(i)->getAttributes()->contains("RawData") ? 1 : 0;
            IPath* path = getMediumPath(results->at(i));
            char16 text[IPath::kPathBufferUnits] = {};
            if (path) path->getFullText(text);
            String utf8;
            utf8.assign(text);
            block.push_back(Sqlite::utf8Copy(utf8).text8());
        }
        {
            std::lock_guard lock(mutex);
            blocks.push_back(std::move(block));
            columnLists.push_back(std::move(columns));
        }
        results->release();
    }
    void cancel() override
    {
        std::lock_guard lock(mutex);
        canceled = true;
        for (IMediaReceiverCancelHook* hook : hooks)
            hook->onCancel();
    }
    void resume() override { canceled = false; }
    void addPendingWork() override { ++pendingAdded; }
    void removePendingWork() override { ++pendingRemoved; }
    bool isCanceled() override { return canceled; }
    bool isFull() override { return full; }
    bool hasPendingWork() override { return pendingAdded > pendingRemoved; }
    int32 getMaxBlockSize() override { return maxBlockSize; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 0; }
    void addCancelHook(IMediaReceiverCancelHook* hook) override
    {
        std::lock_guard lock(mutex);
        hooks.push_back(hook);
    }
    void removeCancelHook(IMediaReceiverCancelHook* hook) override
    {
        std::lock_guard lock(mutex);
        std::erase(hooks, hook);
    }
    void setDone() override { ++doneCalls; }

    std::vector<int32> blockSizes()
    {
        std::lock_guard lock(mutex);
        std::vector<int32> sizes;
        for (const auto& block : blocks)
            sizes.push_back(static_cast<int32>(block.size()));
        return sizes;
    }
    // Every path delivered, in delivery order.
    std::vector<std::string> delivered()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> all;
        for (const auto& block : blocks)
            all.insert(all.end(), block.begin(), block.end());
        return all;
    }
    // Per block, per medium: its "RawColumns" text, empty when it has none.
    std::vector<std::vector<std::string>> rawColumnLists()
    {
        std::lock_guard lock(mutex);
        return columnLists;
    }
    size_t hookCount()
    {
        std::lock_guard lock(mutex);
        return hooks.size();
    }

    std::atomic<int32> maxBlockSize{1500};
    std::atomic<bool> canceled{false};
    std::atomic<bool> full{false};
    std::atomic<int32> pendingAdded{0};
    std::atomic<int32> pendingRemoved{0};
    std::atomic<int32> doneCalls{0};
    std::atomic<int32> rawRows{0}; // media that carried their row packed as "RawData"

private:
    std::mutex mutex;
    std::vector<IMediaReceiverCancelHook*> hooks;
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::vector<std::string>> columnLists;
};

// The database side of the reads over a real file: covers the paths at or below the
// given roots, reads through the pool of the fixture's database, and counts begins.
class StandInReadSource : public MediaReadSource
{
public:
    bool coversPath(FPath* path) override
    {
        const std::string text = path ? path->toUtf8String() : "";
        return std::ranges::any_of(covered, [&](const std::string& root)
                                   { return text == root || text.starts_with(root + "/"); });
    }
    Sqlite::Connection* beginRead() override
    {
        if (!available) return nullptr;
        ++begins;
        return database->acquireTransaction(true);
    }
    void endRead(Sqlite::Connection* connection) override
    {
        if (connection->isInTransaction()) connection->commit();
        database->releaseConnection(connection);
    }
    MediaTable* getMediaTable() override { return table; }
    MediaUrlVolumes* getUrlVolumes() override { return volumes; }
    ILogWriter* getReadLogWriter() override { return log; }

    Sqlite::Database* database = nullptr;
    MediaTable* table = nullptr;
    MediaUrlVolumes* volumes = nullptr;
    ILogWriter* log = nullptr;
    std::vector<std::string> covered;
    bool available = true;
    std::atomic<int32> begins{0};
};

// A media file with the listing columns, a rating and a category, the client filter
// tables, the volume "/Volumes/Lib" as number 1 and a read source over all of it.
// Rows go in through addRow on the fixture's connection; commitRows makes them
// visible to the pooled connections of the reads.
class MediaReadsFixture : public MediaFileFixture
{
protected:
    MediaReadsFixture()
    {
        volumes.add("/Volumes/Lib", 1);
        std::vector<IAttributeRecord*> plain;
        for (auto& record : records)
        {
            EXPECT_TRUE(table->addColumnRecord(record));
            plain.push_back(record.get());
        }
        createMediaTable(plain);
        EXPECT_TRUE(exec("CREATE TABLE filter_media_id (client INTEGER, media_id INTEGER)"));
        EXPECT_TRUE(exec("CREATE TABLE filter_volume_id (client INTEGER, volume_id INTEGER)"));
        source.database = database;
        source.table = table;
        source.volumes = &volumes;
        source.log = &log;
        source.covered = {"/Volumes/Lib"};
    }

    // A row for the path below "/Volumes/Lib" (its url and depth as the media URLs
    // make them) with the given column values as SQL literals; answers its id.
    int64 addRow(const std::string& below, const std::map<std::string, std::string>& values = {},
                 int32 volumeId = 1)
    {
        const std::string url = "file://1/" + below;
        const int32 depth = static_cast<int32>(std::ranges::count(url, '/')) - 2;
        std::string columns = "url, depth, volume_id";
        std::string literals = "'" + url + "', " + std::to_string(depth) + ", " + std::to_string(volumeId);
        for (const auto& [column, literal] : values)
        {
            columns += ", " + quotedIdentifier(column);
            literals += ", " + literal;
        }
        EXPECT_TRUE(exec("INSERT INTO media (" + columns + ") VALUES (" + literals + ")"));
        return connection->lastInsertRowId();
    }
    void commitRows() { ASSERT_TRUE(connection->commit()); }

    // A new list of the paths, as requests carry them.
    static IPtr<ITList<IPath>> pathList(const std::vector<std::string>& texts)
    {
        auto list = owned(new ListAdapter<IPath>);
        for (const std::string& text : texts)
        {
            FNPath* path = FNPath::newFolderFromUtf8(text);
            list->addItem(path->asInterface());
            path->release();
        }
        return IPtr<ITList<IPath>>(list.get());
    }

    std::vector<IPtr<IAttributeRecord>> records{
        attributeOf("MediaType", kAttributeText),        attributeOf("FileName", kAttributeText),
        attributeOf("FileDModified", kAttributeInteger), attributeOf("FileWriteProtect", kAttributeYesNo),
        attributeOf("FileScanState", kAttributeText),    attributeOf("MediaRating", kAttributeReal),
        attributeOf("Category", kAttributeText),         attributeOf("Tempo", kAttributeInteger)};
    StandInReadSource source;
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
