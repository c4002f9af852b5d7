/*
 * Times two reads of a generated SQLite file of 100000 media: a lookup that delivers them in
 * blocks to a receiver, and a raw collection of one column's values. ReadsFile both writes the
 * rows and acts as the read source that MediaLookups and ValueCollection work on. Each benchmark
 * function builds its own file ahead of its timed loop, so writing the rows is not measured. Every
 * iteration checks the size of its result, so a read that returns the wrong amount is reported as
 * an error.
 */
#include "base/funknownimpl.h"
#include "base/stringobject.h"
#include "media/database/medialookups.h"
#include "media/database/mediareadsource.h"
#include "media/database/mediatable.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/database/sqlite/tests/sqlite_testsupport.h"
#include "media/database/tests/mediaurl_testsupport.h"
#include "media/database/valuecollection.h"
#include "media/model/attributerecord.h"
#include "media/model/imediareceiver.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace MediareadsBench
{
namespace
{

// The INSERT in ReadsFile spells this number out again in its SQL text; if only one of the two
// changes, the lookup's count check fails.
constexpr int kRows = 100000;

// Counts what it is handed, with blocks of at most 1500 media.
class CountingReceiver : public FUnknownImpl::ImplementsImpl<IMediaReceiver>
{
public:
    void onResult(ITList<IMedium>* results) override
    {
        // The size is read first, because the release gives up the list's reference and may
        // destroy it.
        media += results->size();
        results->release();
    }
    void cancel() override {}
    void resume() override {}
    void addPendingWork() override {}
    void removePendingWork() override {}
    bool isCanceled() override { return false; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return false; }
    int32 getMaxBlockSize() override { return 1500; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 0; }

    int64 media = 0;
};

// A file of kRows media below "/Volumes/Lib/A", each with a type, a name and a rating.
class ReadsFile : public MediaReadSource
{
public:
    ReadsFile() : table(owned(new MediaTable(&volumes)))
    {
        volumes.add("/Volumes/Lib", 1);
        std::string create =
            "CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT, volume_id INTEGER";
        for (auto [id, type] : {std::pair{"MediaType", kAttributeText},
                                {"FileName", kAttributeText},
                                {"MediaRating", kAttributeReal}})
        {
            const std::string text(id);
            // Widening char by char gives correct UTF-16 only because the ids are plain ASCII.
            const std::u16string name(text.begin(), text.end());
            table->addColumnRecord(
                owned<IAttributeRecord>(AttributeRecord::create(id, name.c_str(), type, 2, 0, nullptr)));
            create += "," + quotedIdentifier(text) + " TEXT," + quotedIdentifier("f_" + text) + " INTEGER";
        }
        FNPath* path = FNPath::newFromUtf8(folder / "reads.db");
        database = new Sqlite::Database(*path);
        path->release();
        Sqlite::Connection* connection = database->acquireConnection(false);
        connection->exec((create + ")").c_str());
        connection->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                         "INSERT INTO media (url, depth, volume_id, MediaType, FileName, MediaRating) "
                         "SELECT printf('file://1/A/f%06d.wav', i), 2, 1, 'Audio', printf('f%06d.wav', i), "
                         "(i % 50) / 10.0 FROM n");
        database->releaseConnection(connection);
    }
    ~ReadsFile()
    {
        database->lock();
        database->unlock();
        database->release();
    }

    bool coversPath(FPath*) override { return true; }
    Sqlite::Connection* beginRead() override { return database->acquireTransaction(true); }
    void endRead(Sqlite::Connection* connection) override
    {
        // Commits only when the transaction is still open; the connection goes back to the
        // database either way.
        if (connection->isInTransaction()) connection->commit();
        database->releaseConnection(connection);
    }
    MediaTable* getMediaTable() override { return table; }
    MediaUrlVolumes* getUrlVolumes() override { return &volumes; }
    ILogWriter* getReadLogWriter() override { return nullptr; }

private:
    // Members are destroyed in reverse order, after the destructor body has released the database:
    // the table goes before the volumes it points to, and the folder goes last.
    Sqlite::Testing::TemporaryFolder folder;
    StandInVolumes volumes;
    IPtr<MediaTable> table;
    Sqlite::Database* database = nullptr;
};

void LookupIntoBlocksOf1500(benchmark::State& state)
{
    ReadsFile file;
    MediaLookups lookups(file);
    for (auto _ : state)
    {
        // A new receiver for each iteration restarts the count at zero. It is compared right after
        // the call, so all blocks must have arrived when lookupChilds returns.
        auto receiver = owned(new CountingReceiver);
        ScanRequest request;
        request.receiver = receiver.get();
        request.setFilterStrategy(kUrlsGlob);
        lookups.lookupChilds(request);
        if (receiver->media != kRows) state.SkipWithError("not every row arrived");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(LookupIntoBlocksOf1500)->Unit(benchmark::kMillisecond);

void RawCollectionOfARealColumn(benchmark::State& state)
{
    ReadsFile file;
    ValueCollection collection(file);
    auto attribute = owned(new StringObject);
    attribute->setText8("MediaRating");
    for (auto _ : state)
    {
        // The request holds only a pointer to the result, so the result is declared first and
        // outlives it.
        RawCollectResult result;
        CollectRequest request;
        request.attribute = attribute.get();
        request.rootSearch = 1;
        request.setRaw(true);
        request.setFilterStrategy(kUrlsGlob);
        request.result = &result;
        collection.collectValues(request);
        if (!result.reals || result.reals->size() != 5) state.SkipWithError("unexpected values");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(RawCollectionOfARealColumn)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace MediareadsBench

} // namespace Quelmarsh::QmMedia::MediaService::Testing
