#include "framework/services/logentry.h"
#include "media/database/lookuppathset.h"
#include "media/database/medialookups.h"
#include "media/database/rawsqlfilter.h"
#include "media/database/tests/mediareads_testsupport.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/medialistserializer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <thread>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

// Raises the log level for one scope, so that the statements themselves are logged and can be
// compared. The destructor puts the old level back even when an ASSERT leaves the test early.
class TraceLevel
{
public:
    TraceLevel() : previous(gLogLevel.exchange(4)) {}
    ~TraceLevel() { gLogLevel = previous; }

private:
    int32 previous;
};

// A filter that also answers IString, as any object could: its text must never
// become SQL.
class ForeignTextFilter : public FUnknownImpl::ImplementsImpl<IFilter, IString>
{
public:
    explicit ForeignTextFilter(std::string text) : text(std::move(text)) {}

    bool match(IAttributes*) override { return true; }
    bool isEmpty() override { return false; }
    ICondition* getCondition() override { return nullptr; }
    ICompoundFilter* getCompound() override { return nullptr; }
    void setText8(const char8*) override {}
    void setText16(const char16*) override {}
    const char8* getText8() override { return text.c_str(); }
    const char16* getText16() override { return nullptr; }
    void take(void*, bool) override {}
    bool isWideString() const override { return false; }

private:
    std::string text;
};

class MediaLookupsTest : public MediaReadsFixture
{
protected:
    // count audio rows "A/f00001.wav" ... directly below A.
    void addFiles(int32 count)
    {
        // The recursion starts with 1 and adds rows while i is below the count: 3 gives f00001 to
        // f00003. The first row is always there, so a count of 0 would still insert one. Doing it
        // in one statement keeps thousands of rows quick.
        ASSERT_TRUE(exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                         std::to_string(count) +
                         ") INSERT INTO media (url, depth, volume_id, MediaType) "
                         "SELECT printf('file://1/A/f%05d.wav', i), 2, 1, 'Audio' FROM n"));
    }

    // Takes the receiver the fixture holds at the time of the call. A test that replaces it has to
    // build a new request or set the field again.
    ScanRequest request(FilterStrategy strategy, bool rootSearch, ITList<IPath>* paths = nullptr)
    {
        ScanRequest made;
        made.receiver = receiver.get();
        made.pathList = paths;
        made.rootSearch = rootSearch;
        made.setFilterStrategy(strategy);
        return made;
    }

    std::vector<std::string> lookup(const ScanRequest& made, int32 expectedAnswer = 0)
    {
        // The paths come from the fixture's receiver, so the request must have been made for that
        // one.
        EXPECT_EQ(lookups.lookupChilds(made), expectedAnswer);
        return receiver->delivered();
    }

    // Lines of the database's writer so far that contain the part.
    int32 logged(const std::string& part)
    {
        // Lines taken from the log are kept in a list of the fixture, so a later call still counts
        // those an earlier call took. Counts therefore run over the whole test, not over the last
        // lookup.
        for (auto& line : log.takeLines())
            lines.push_back(std::move(line.text));
        return static_cast<int32>(std::ranges::count_if(lines, [&](const std::string& line)
                                                        { return line.find(part) != std::string::npos; }));
    }

    uint64 clientKeyOf(ITList<IPath>* paths)
    {
        // Builds the path set with the coverage check of the same source the lookups use, so that
        // filter rows written under this key are the ones a lookup with these paths finds.
        return LookupPathSet(paths, [this](FPath* path) { return source.coversPath(path); }).allKey();
    }

    IPtr<RecordingReceiver> receiver = owned(new RecordingReceiver);
    MediaLookups lookups{source};
    std::vector<std::string> lines;
};

TEST_F(MediaLookupsTest, BlocksDoubleUpToTheReceiversMaximum)
{
    struct Case
    {
        int32 maximum;
        int32 rows;
        std::vector<int32> blocks;
    };
    addFiles(5000);
    commitRows();
    // Blocks start at 50 and double until the maximum cuts them off: after 800 would come 1600, so
    // 1500 is used, and 450 remain of 5000. With 120 the third block is 120 instead of 200, and 30
    // remain of 300. A maximum of -1 gives no partial blocks, so everything comes in one.
    const Case cases[] = {
        {1500, 5000, {50, 100, 200, 400, 800, 1500, 1500, 450}},
        {-1, 5000, {5000}},
        {120, 300, {50, 100, 120, 30}},
    };
    for (const Case& c : cases)
    {
        receiver = owned(new RecordingReceiver);
        receiver->maxBlockSize = c.maximum;
        ScanRequest made = request(kUrlsGlob, true);
        // The table keeps its 5000 rows for all the cases; the filter on the id cuts it to the
        // number a case wants.
        auto filter = owned(new RawSqlFilter(" id <= " + std::to_string(c.rows)));
        made.filter = filter.get();
        EXPECT_EQ(lookups.lookupChilds(made), 0);
        EXPECT_EQ(receiver->blockSizes(), c.blocks) << c.maximum;
        // Pending work is announced once and taken back once, however many blocks there were, and
        // the lookup leaves no cancel hook behind on the receiver.
        EXPECT_EQ(receiver->pendingAdded, 1);
        EXPECT_EQ(receiver->pendingRemoved, 1);
        EXPECT_EQ(receiver->doneCalls, 1);
        EXPECT_EQ(receiver->hookCount(), 0u);
    }
    // One line for each block handed over while rows are still being read: 7 of the 8 blocks, none
    // in the unlimited run, 3 of the 4. The final block of each run is logged with the other text,
    // hence 3.
    EXPECT_EQ(logged(" ms (line 2160 )\n"), 7 + 0 + 3);
    EXPECT_EQ(logged(" ms (line 2079 )\n"), 3);
    // Progress at 1, 10, 100 and 1000 results of the two big runs, 1, 10, 100 of the small one.
    EXPECT_EQ(logged(" ms (line 2099)\n"), 4 + 4 + 3);
    EXPECT_EQ(logged("PERFORMANCE: MediaDataBase::lookupChilds [1000 results] "), 2);
    EXPECT_EQ(logged("PERFORMANCE: MediaDataBase::lookupChilds - FilterStrategy::kUrlsGlob ...\n"), 3);
}

TEST_F(MediaLookupsTest, RawResultsNameTheColumnsOnceABlock)
{
    addFiles(120);
    commitRows();
    receiver->maxBlockSize = 50;
    ScanRequest made = request(kUrlsGlob, true);
    // A client request delivers the rows raw, as values without names.
    made.setClientRequest(true);
    EXPECT_EQ(lookups.lookupChilds(made), 0);
    EXPECT_EQ(receiver->blockSizes(), (std::vector<int32>{50, 50, 20}));
    EXPECT_EQ(receiver->rawRows, 120);
    const std::string columns = selectList();
    for (const auto& block : receiver->rawColumnLists())
    {
        // The first row of a block carries the select list and the others an empty text: for a
        // block of 50 that is one list and 49 empty entries. Every block starts anew, so it can be
        // read without the one before.
        std::vector<std::string> expected(block.size());
        expected.front() = columns;
        EXPECT_EQ(block, expected);
    }
}

// Encodes every block as the server sends it and counts what a client reads back.
class ReadBackReceiver : public RecordingReceiver
{
public:
    void onResult(ITList<IMedium>* results) override
    {
        // The bytes are written completely before a second stream reads them from the start. A
        // block that cannot be read back adds 0, so the total falls short of the rows sent.
        Structures::Int8List bytes;
        serializer->writeBinary(results, owned(MediaIO::BinaryStorageStream::create(bytes)).get());
        const auto back =
            owned(serializer->readBinary(owned(MediaIO::BinaryStorageStream::create(bytes)).get()));
        readBack += back ? back->size() : 0;
        // Passed on to the base class, which records the block sizes the test also compares.
        RecordingReceiver::onResult(results);
    }

    IPtr<MediaIO::MediaListSerializer> serializer = owned(new MediaIO::MediaListSerializer);
    int32 readBack = 0;
};

TEST_F(MediaLookupsTest, RawRowsWithoutValuesStillReachTheReader)
{
    // Rows with nothing but their place: the first of each block names the columns.
    ASSERT_TRUE(exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
        "INSERT INTO media (url, depth, volume_id) SELECT printf('file://1/A/f%05d.wav', i), 2, 1 FROM n"));
    commitRows();
    auto reading = owned(new ReadBackReceiver);
    reading->maxBlockSize = 50;
    // The fixture's pointer makes request() use this receiver, while the local one keeps access to
    // the count of rows read back.
    receiver = IPtr<RecordingReceiver>(reading.get());
    ScanRequest made = request(kUrlsGlob, true);
    made.setClientRequest(true);
    EXPECT_EQ(lookups.lookupChilds(made), 0);
    EXPECT_EQ(reading->blockSizes(), (std::vector<int32>{50, 50, 20}));
    EXPECT_EQ(reading->readBack, 120);
}

TEST_F(MediaLookupsTest, EmptyStoppedAndRefusedLookups)
{
    addRow("A/one.wav", {{"MediaType", "'Audio'"}});
    commitRows();
    auto folderA = pathList({"/Volumes/Lib/A"});
    auto elsewhere = pathList({"/Volumes/Other/A"});

    // An empty result still hands one empty block.
    auto empty = pathList({"/Volumes/Lib/Empty"});
    EXPECT_TRUE(lookup(request(kUrls, false, empty)).empty());
    EXPECT_EQ(receiver->blockSizes(), std::vector<int32>{0});

    // A receiver cancelled or full before the lookup gets nothing.
    for (auto stop : {&RecordingReceiver::canceled, &RecordingReceiver::full})
    {
        // A fresh receiver for each flag, so that a flag set in the round before cannot be the
        // reason for the refusal.
        receiver = owned(new RecordingReceiver);
        ((*receiver).*stop) = true;
        EXPECT_TRUE(lookup(request(kUrls, false, folderA), 1).empty());
        EXPECT_TRUE(receiver->blockSizes().empty());
    }

    // Nothing to do, or no connection: no pending work, nothing handed over.
    receiver = owned(new RecordingReceiver);
    const int32 beginsBefore = source.begins;
    // None of the paths is covered by the source, so the lookup answers 1 before it begins a read;
    // the unchanged counter shows that.
    EXPECT_TRUE(lookup(request(kUrls, false, elsewhere), 1).empty());
    EXPECT_EQ(source.begins, beginsBefore);
    source.available = false;
    EXPECT_TRUE(lookup(request(kUrls, false, folderA), 1).empty());
    // One receiver served both refused lookups, so this zero holds for the uncovered path and for
    // the missing connection.
    EXPECT_EQ(receiver->pendingAdded, 0);
    EXPECT_TRUE(receiver->blockSizes().empty());
    ScanRequest withoutReceiver = request(kUrls, true);
    withoutReceiver.receiver = nullptr;
    EXPECT_EQ(lookups.lookupChilds(withoutReceiver), 1);
}

// Blocks the lookup inside its first row until the test says so.
struct RowGate
{
    std::promise<void> entered;
    std::promise<void> release;
    // Made from the promise above, so it has to be declared after it. A promise gives out its
    // future once, which is done here at construction.
    std::shared_future<void> released{release.get_future().share()};
    std::atomic<int32> calls{0};
};

void holdRow(sqlite3_context* context, int, sqlite3_value**)
{
    auto* gate = static_cast<RowGate*>(sqlite3_user_data(context));
    // A promise can be set only once, so only the first call signals and waits. It answers 0,
    // which drops the row; each later call answers 1 and lets its row through.
    if (gate->calls++ == 0)
    {
        gate->entered.set_value();
        gate->released.wait();
        sqlite3_result_int(context, 0);
        return;
    }
    sqlite3_result_int(context, 1);
}

TEST_F(MediaLookupsTest, ACancelFromAnotherThreadInterruptsTheRunningStatement)
{
    addFiles(3);
    commitRows();
    RowGate gate;
    // A function made with sqlite3_create_function belongs to one connection. It is therefore put
    // on the pooled one and given back, for the lookup to take that same connection from the pool.
    Sqlite::Connection* pooled = database->acquireConnection(true);
    ASSERT_EQ(sqlite3_create_function(pooled->getHandle(), "hold_row", 0, SQLITE_UTF8, &gate, holdRow,
                                      nullptr, nullptr),
              SQLITE_OK);
    database->releaseConnection(pooled);

    std::thread canceller(
        [&]
        {
            // The order matters: the cancel comes while the statement stands inside its first row,
            // and the row is let go after that. Released earlier, the statement could finish
            // before the cancel.
            gate.entered.get_future().wait();
            receiver->cancel();
            gate.release.set_value();
        });
    ScanRequest made = request(kUrlsGlob, true);
    // The held row is refused, so the statement is still running when the cancel comes.
    auto filter = owned(new RawSqlFilter(" hold_row()=1"));
    made.filter = filter.get();
    // A lookup that is cancelled on its way still answers 0, unlike one whose receiver was
    // cancelled beforehand, which answers 1.
    EXPECT_EQ(lookups.lookupChilds(made), 0);
    canceller.join();

    // Interrupted inside the first row: no block, the stop line, the hooks gone.
    EXPECT_TRUE(receiver->blockSizes().empty());
    // The statement stopped at the first of three rows; without the interrupt the function would
    // have been called again.
    EXPECT_EQ(gate.calls, 1);
    EXPECT_EQ(receiver->hookCount(), 0u);
    EXPECT_EQ(receiver->doneCalls, 1);
    EXPECT_EQ(logged(" ms - receiver Canceled or Full - (line 2087 )\n"), 1);
    EXPECT_EQ(logged("PERFORMANCE: MediaDataBase::lookupChilds [0 results] "), 1);

    // The pooled connection serves the next lookup, with the same filter.
    receiver = owned(new RecordingReceiver);
    // The request still points to the cancelled receiver, so it gets the new one. The gate has
    // counted one call already, so no row is held now and all three pass the filter.
    made.receiver = receiver.get();
    EXPECT_EQ(lookup(made).size(), 3u);
}

// The writer adds columns inside its exclusive transaction; a lookup that waits for
// the file meanwhile must not hold the column lock, or both would wait for ever.
TEST_F(MediaLookupsTest, ALookupWaitingForTheWriterLetsItChangeColumns)
{
    addFiles(3);
    commitRows();
    ASSERT_TRUE(connection->beginExclusive());
    std::future<int32> answer =
        std::async(std::launch::async, [&] { return lookups.lookupChilds(request(kUrls, true)); });
    // The counter tells that the lookup has reached its begin, where it has to wait for the file.
    // Only from here on does the column change meet a waiting reader.
    ASSERT_TRUE(Sqlite::Testing::eventually([&] { return source.begins == 1; }));

    ASSERT_TRUE(exec(R"(ALTER TABLE media ADD COLUMN "Added" TEXT)"));
    ASSERT_TRUE(exec(R"(ALTER TABLE media ADD COLUMN "f_Added" INTEGER)"));
    auto added = attributeOf("Added", kAttributeText);
    // Run on a thread of its own, so that the wait for it can be limited; it gets through only if
    // the waiting lookup does not hold the column lock.
    std::future<bool> columnAdded =
        std::async(std::launch::async, [&] { return table->addColumnRecord(added); });
    ASSERT_EQ(columnAdded.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(columnAdded.get());
    // Has to come before the answer is fetched: the lookup waits for this transaction, so the
    // other order would make this thread wait for itself.
    ASSERT_TRUE(connection->commit());
    EXPECT_EQ(answer.get(), 0);
    EXPECT_EQ(receiver->delivered().size(), 3u);
}

TEST_F(MediaLookupsTest, LetterCaseAndWildcardsInFolderNames)
{
    // Each folder has a neighbour that an unescaped pattern would confuse with it. In LIKE "_"
    // stands for any character, so "a_b" would also find "aXb". In GLOB "[old]" stands for one of
    // the letters o, l and d, so "Fx [old]" would find "Fx o" and miss the folder itself.
    addRow("Drums/kick.wav", {{"MediaType", "'Audio'"}});
    addRow("drums/kick.wav", {{"MediaType", "'Audio'"}});
    addRow("a_b/in.wav", {{"MediaType", "'Audio'"}});
    addRow("aXb/out.wav", {{"MediaType", "'Audio'"}});
    addRow("Fx [old]/in.wav", {{"MediaType", "'Audio'"}});
    addRow("Fx o/out.wav", {{"MediaType", "'Audio'"}});
    commitRows();
    struct Case
    {
        FilterStrategy strategy;
        const char* folder;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {kUrlsGlob, "/Volumes/Lib/Drums", {"/Volumes/Lib/Drums/kick.wav"}},
        // LIKE ignores the letter case of ASCII letters.
        {kUrls, "/Volumes/Lib/Drums", {"/Volumes/Lib/Drums/kick.wav", "/Volumes/Lib/drums/kick.wav"}},
        {kUrls, "/Volumes/Lib/a_b", {"/Volumes/Lib/a_b/in.wav"}},
        {kUrlsGlob, "/Volumes/Lib/Fx [old]", {"/Volumes/Lib/Fx [old]/in.wav"}},
        {kUrls, "/Volumes/Lib/Fx [old]", {"/Volumes/Lib/Fx [old]/in.wav"}},
    };
    for (const Case& c : cases)
    {
        receiver = owned(new RecordingReceiver);
        auto paths = pathList({c.folder});
        std::vector<std::string> found = lookup(request(c.strategy, false, paths));
        // The lookup promises no order of rows. Sorted by bytes, "Drums" comes before "drums", as
        // in the table.
        std::ranges::sort(found);
        EXPECT_EQ(found, c.found) << c.folder << " " << int(c.strategy);
    }
}

TEST_F(MediaLookupsTest, OnlyTheServersRawFilterPutsItsTextIntoTheStatement)
{
    addRow("A/one.wav", {{"MediaType", "'Audio'"}});
    commitRows();
    const TraceLevel trace;
    // As SQL this text would refuse every row. The row arrives and the statement has no WHERE, so
    // the text was not used.
    auto foreign = owned(new ForeignTextFilter("0=1"));
    ScanRequest made = request(kUrls, true);
    made.filter = foreign.get();
    EXPECT_EQ(lookup(made), std::vector<std::string>{"/Volumes/Lib/A/one.wav"});
    EXPECT_EQ(logged("SELECT ... FROM media\n"), 1);

    receiver = owned(new RecordingReceiver);
    auto raw = owned(new RawSqlFilter(" 0=1"));
    made = request(kUrls, true);
    made.filter = raw.get();
    EXPECT_TRUE(lookup(made).empty());
    // Two spaces after WHERE: one belongs to the statement and one to the filter's own text, which
    // is put in unchanged.
    EXPECT_EQ(logged("SELECT ... FROM media WHERE  0=1\n"), 1);
}

TEST_F(MediaLookupsTest, ClientFilterRowsDecideWhatAClientSees)
{
    const int64 kick = addRow("Drums/kick.wav", {{"MediaType", "'Audio'"}});
    addRow("Drums/snare.wav", {{"MediaType", "'Audio'"}});
    addRow("Bass/sub.wav", {{"MediaType", "'Audio'"}});
    commitRows();
    auto drums = pathList({"/Volumes/Lib/Drums"});
    const std::vector<std::string> bothDrums{"/Volumes/Lib/Drums/kick.wav", "/Volumes/Lib/Drums/snare.wav"};

    // Without rows of its own, kMediaId looks up like kUrls.
    std::vector<std::string> found = lookup(request(kMediaId, false, drums));
    std::ranges::sort(found);
    EXPECT_EQ(found, bothDrums);

    // With rows, the rows alone decide: the paths are neither written nor bound.
    const std::string key = std::to_string(clientKeyOf(drums));
    // The second row belongs to a client whose key starts with the same digits and names medium 3,
    // the bass. It must not turn up, so the keys have to be compared as a whole.
    ASSERT_TRUE(exec("INSERT INTO filter_media_id (client, media_id) VALUES (" + key + ", " +
                     std::to_string(kick) + "), (" + key + "7, 3)"));
    const TraceLevel trace;
    receiver = owned(new RecordingReceiver);
    EXPECT_EQ(lookup(request(kMediaId, false, drums)),
              std::vector<std::string>{"/Volumes/Lib/Drums/kick.wav"});
    EXPECT_EQ(
        1, logged("SELECT ... FROM media INNER JOIN filter_media_id on filter_media_id.media_id = media.id  "
                  "WHERE  filter_media_id.client=" +
                  key + " \n"));

    // A root search adds the local files, and the client's own medium comes once.
    receiver = owned(new RecordingReceiver);
    found = lookup(request(kMediaId, true, drums));
    // Looked at before sorting: the media from the client's rows come ahead of those the root
    // search adds.
    EXPECT_EQ(found.front(), "/Volumes/Lib/Drums/kick.wav");
    std::ranges::sort(found);
    EXPECT_EQ(found, (std::vector<std::string>{"/Volumes/Lib/Bass/sub.wav", "/Volumes/Lib/Drums/kick.wav",
                                               "/Volumes/Lib/Drums/snare.wav"}));

    // The volume table works the same way, through the volume of the rows.
    ASSERT_TRUE(exec("INSERT INTO filter_volume_id (client, volume_id) VALUES (" + key + ", 1)"));
    receiver = owned(new RecordingReceiver);
    found = lookup(request(kVolumeId, true, drums));
    // All three files lie on volume 1, so the client's row already selects each of them and the
    // root search finds them again. Three and not six means that none is handed over twice.
    EXPECT_EQ(found.size(), 3u);
}

TEST_F(MediaLookupsTest, ReadsAndCountsOfOnePath)
{
    addRow("Fx [old]/a.wav", {{"MediaType", "'Audio'"}, {"Tempo", "120"}});
    addRow("Fx [old]/b.wav", {{"MediaType", "'Audio'"}});
    addRow("Fx o/c.wav", {{"MediaType", "'Audio'"}});
    commitRows();
    auto path = [](const std::string& text) { return owned(FNPath::newFromUtf8(text)); };
    auto folder = [](const std::string& text) { return owned(FNPath::newFolderFromUtf8(text)); };

    // The brackets are taken literally here too: the file in "Fx o" does not count.
    EXPECT_EQ(lookups.countMedia(folder("/Volumes/Lib/Fx [old]"), 0), 2);
    EXPECT_EQ(lookups.countMedia(folder("/Volumes/Lib/Fx [old]"), 1), 2);
    EXPECT_EQ(lookups.countMedia(folder("/Volumes/Lib"), 0), 3);
    const int32 beginsBefore = source.begins;
    // A path the source does not cover counts as 0 without a read being begun, whereas a missing
    // connection gives -1, so a caller can tell "none" from "not known".
    EXPECT_EQ(lookups.countMedia(folder("/Volumes/Other"), 0), 0);
    EXPECT_EQ(source.begins, beginsBefore);
    source.available = false;
    EXPECT_EQ(lookups.countMedia(folder("/Volumes/Lib"), 0), -1);
    // The reads of single media below need the connection again.
    source.available = true;

    // The lookup hands over a reference that the caller has to release, so the result goes
    // straight into owned.
    IPtr<IMedium> medium = owned(lookups.lookupMedium(path("/Volumes/Lib/Fx [old]/a.wav")));
    ASSERT_TRUE(medium);
    FVariant tempo;
    ASSERT_EQ(medium->getAttributes()->get("Tempo", tempo), kResultOk);
    EXPECT_EQ(tempo.getInt(), 120);
    char16 text[IPath::kPathBufferUnits] = {};
    ASSERT_NE(getMediumPath(medium), nullptr);
    getMediumPath(medium)->getFullText(text);
    EXPECT_EQ(std::u16string(text), u"/Volumes/Lib/Fx [old]/a.wav");
    // A path without a row and a path outside the known volumes both give null.
    EXPECT_FALSE(owned(lookups.lookupMedium(path("/Volumes/Lib/Fx [old]/missing.wav"))));
    EXPECT_FALSE(owned(lookups.lookupMedium(path("/Volumes/Other/a.wav"))));
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
