/*
 * Times three MediaTable-related conversions: rows to attribute sets, rows to packed raw
 * attributes, and a filter tree to SQL text. The two row benchmarks share one file of 100000 rows
 * and run the same query through eachRow, so they differ only in the call made for each row. The
 * filter benchmark runs no query; it builds its tree once and times only the generation of the
 * text.
 */
#include "base/codepage.h"
#include "media/database/filtersql.h"
#include "media/database/mediatable.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/database/sqlite/tests/sqlite_testsupport.h"
#include "media/database/tests/mediaurl_testsupport.h"
#include "media/model/attributerecord.h"
#include "media/model/pattributes.h"
#include "media/model/tests/filter_testsupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace MediatableBench
{
namespace
{

constexpr int kRows = 100000;
// A multiple of four gives each type the same share, 15 columns. One pass over the file covers 60
// * 100000 = 6 million values.
constexpr int kAttributes = 60;

// A file of kRows rows with kAttributes columns of the four plain types, every value set.
class WideFile
{
public:
    WideFile() : table(owned(new MediaTable(&volumes)))
    {
        std::string create =
            "CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT, volume_id INTEGER";
        // The INSERT names no columns, so its values must follow the order of the CREATE: id,
        // depth, url, volume_id, then a value and its f_ column per attribute. Only id, url and
        // the values are parameters, which puts attribute index at parameter 3 + index; A5 is
        // number 8.
        std::string insert = "INSERT INTO media VALUES (?, 1, ?, 1";
        for (int index = 0; index < kAttributes; ++index)
        {
            const std::string id = "A" + std::to_string(index);
            const std::u16string name(id.begin(), id.end());
            // The remainder serves as the attribute type here and selects the kind of value bound
            // below, so the two places must stay in step.
            auto record = owned<IAttributeRecord>(
                AttributeRecord::create(id.c_str(), name.c_str(), index % 4, 2, 0, nullptr));
            table->addColumnRecord(record);
            // The value columns have TEXT affinity, so SQLite stores the bound numbers as text: id
            // 3 gives 1.5 in a real column, kept as '1.5'.
            create += "," + quotedIdentifier(id) + " TEXT," + quotedIdentifier("f_" + id) + " INTEGER";
            insert += ",?,0";
        }
        FNPath* path = FNPath::newFromUtf8(folder / "wide.db");
        database = new Sqlite::Database(*path);
        path->release();
        connection = database->acquireConnection(false);
        connection->exec((create + ")").c_str());
        // One transaction spans all inserts; without it SQLite would commit each row separately,
        // which is far slower.
        connection->beginWrite();
        Sqlite::Statement row(connection, (insert + ")").c_str());
        for (int id = 0; id < kRows; ++id)
        {
            // SQLite rejects new bindings on a statement that was stepped and not reset.
            row.reset();
            row.bindInt64(1, id);
            row.bindText(2, ("file://1/folder/" + std::to_string(id) + ".wav").c_str());
            for (int index = 0; index < kAttributes; ++index)
            {
                if (index % 4 == 0)
                    row.bindText(3 + index, "Some text value");
                else if (index % 4 == 3)
                    row.bindDouble(3 + index, id * 0.5);
                else
                    row.bindInt64(3 + index, id % 2);
            }
            row.step();
        }
        // The statement object lives until the constructor ends, so it is finalized by hand to be
        // finished before the commit.
        row.finalize();
        connection->commit();
        // This read transaction stays open for the life of the object, so the timed queries do not
        // each start their own. The destructor ends it before handing the connection back.
        connection->beginRead();
    }
    ~WideFile()
    {
        connection->commit();
        database->releaseConnection(connection);
        database->lock();
        database->unlock();
        database->release();
    }

    template <class ReadRow>
    void eachRow(ReadRow readRow)
    {
        String list;
        table->selectColumns(list);
        // The text belongs to a temporary that dies with this statement, hence the copy into a
        // std::string.
        const std::string sql = "SELECT " + std::string(Sqlite::utf8Copy(list).text8()) + " FROM media";
        MediaTable::ColumnsReader reader(*table);
        Sqlite::Query query(connection, sql.c_str(), true);
        while (query.step())
            readRow(query);
    }

    FS::Testing::TemporaryFolder folder;
    StandInVolumes volumes;
    IPtr<MediaTable> table;
    Sqlite::Database* database = nullptr;
    Sqlite::Connection* connection = nullptr;
};

WideFile& wideFile()
{
    // Built on the first call, which both callers make ahead of their timed loop. A run of
    // FilterTreeToSql alone never creates the file.
    static WideFile file;
    return file;
}

void ReadAttributes(benchmark::State& state)
{
    WideFile& file = wideFile();
    for (auto _ : state)
        file.eachRow(
            [&](Sqlite::Query& query)
            {
                // A new set per row keeps values from piling up; creating and freeing it is part
                // of the measured time, here and in PackRawAttributes.
                auto set = owned(new PAttributes);
                file.table->readAttributes(query, set, kCP_Utf8);
            });
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(ReadAttributes)->Unit(benchmark::kMillisecond);

void PackRawAttributes(benchmark::State& state)
{
    WideFile& file = wideFile();
    for (auto _ : state)
        file.eachRow(
            [&](Sqlite::Query& query)
            {
                auto set = owned(new PAttributes);
                file.table->getRawAttributesFromQuery(query, set, kCP_Utf8);
            });
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(PackRawAttributes)->Unit(benchmark::kMillisecond);

// A tree of 50 nodes: an AND of 7 ORs, each of 6 conditions.
void FilterTreeToSql(benchmark::State& state)
{
    QmMedia::Testing::RecordAccess registry({{"FileName", kAttributeText}, {"Count", kAttributeInteger}});
    auto table = owned(new MediaTable(nullptr));
    Raw::Filter* root = Raw::Filter::newCompound(ICompoundFilter::kAnd);
    for (int branch = 0; branch < 7; ++branch)
    {
        Raw::Filter* either = Raw::Filter::newCompound(ICompoundFilter::kOr);
        // Even leaves compare Count with their own number, such as 2; odd leaves look for a word
        // in FileName, with an apostrophe that needs care inside an SQL literal. The total is 1 +
        // 7 + 7 * 6 = 50 nodes.
        for (int leaf = 0; leaf < 6; ++leaf)
            either->appendChild(Raw::Filter::newCondition(
                leaf % 2 ? "FileName" : "Count", leaf % 2 ? ICondition::kContainsWord : ICondition::kEqual,
                leaf % 2 ? "Kick's" : std::to_string(leaf)));
        root->appendChild(either);
    }
    FilterSqlContext context(*table);
    for (auto _ : state)
    {
        // The output starts empty each time, while the context, tree and registry are reused
        // across iterations.
        String out;
        benchmark::DoNotOptimize(filterToSql(context, out, root, registry));
    }
    root->release();
}
BENCHMARK(FilterTreeToSql);

} // namespace
} // namespace MediatableBench

} // namespace Quelmarsh::QmMedia::MediaService::Testing
