/*
 * Measures writing and reading a list of 10000 media in the binary form. Each benchmark runs
 * twice, once with the values set as single attributes (0) and once with each medium's values
 * packed into a row (1). The list, the serializer and the attribute records are set up before the
 * timed loop. Inside it, each pass opens a fresh stream, so passes do not depend on each other.
 */
#include "base/iptr.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/imediumwriteaccessor.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/packedrows.h"
#include "media/model/medialist.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "media/model/tests/mediaiotestsupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh::MediaIO
{
namespace MedialistserializerBench
{
namespace
{

constexpr int kMediaCount = 10000;

// One row of five values: tempo, rating, length, a name and a loop flag.
class RowCursor : public MediumSerializer::IMediumWriteAccessor
{
public:
    explicit RowCursor(int row) : row(row) {}
    bool atEnd() override { return column >= 5; }
    // Steps and then tells whether the row is used up: from column 4 it moves to 5 and returns
    // true.
    bool next() override { return ++column >= 5; }
    int64 columnIndex() override { return column; }
    const char8* attributeId() override { return ""; }
    int32 attributeType() override
    {
        // Indexed by column in the order tempo, rating, length, name, loop flag. It has five
        // entries, so it must not be asked once atEnd is true.
        static constexpr int32 types[] = {3, 1, 1, 0, 2};
        return types[column];
    }
    int64 flags() override { return 0; }
    const char8* textValue(int32& byteCount) override
    {
        // The length of "Loop name 01" without the terminating null.
        byteCount = 12;
        return "Loop name 01";
    }
    int64 integerValue() override { return row; }
    bool boolValue() override { return row % 2 == 0; }
    // Runs from 90 to 149 and repeats after 60 rows, like the plain Tempo values in mediaList.
    double realValue() override { return 90.0 + row % 60; }

private:
    int row;
    int64 column = 0;
};

// Builds the same number of media in either form. The attribute names in the two branches have to
// stay the same, and match records() below, or the two runs would no longer be comparable.
IPtr<QmMedia::ListAdapter<QmMedia::IMedium>> mediaList(bool packed)
{
    auto list = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    for (int i = 0; i < kMediaCount; ++i)
    {
        auto* set = new QmMedia::PAttributes;
        if (packed)
        {
            // Only the first medium names the columns; the other 9999 carry just their row, so the
            // first must stay at the front and its order must match RowCursor.
            if (i == 0) set->set("RawColumns", FVariant("Tempo, Rating, Length, FileName, Loop"), 0);
            set->set("RawFilePath", FVariant("/Vol/Loops/loop.wav"), 0);
            // A cursor can be walked only once, so each row gets its own.
            RowCursor cursor(i);
            set->set("RawData", FVariant(static_cast<QmMedia::IStreamable*>(packRawRow(cursor)), true), 0);
        }
        else
        {
            set->set("Tempo", FVariant(90.0 + i % 60), 0);
            set->set("Rating", FVariant(int64(i)), 0);
            set->set("Length", FVariant(int64(i)), 0);
            set->set("FileName", FVariant("Loop name 01"), 0);
            set->set("Loop", FVariant(int64(i % 2)), 0);
        }
        // Takes over the reference from new, which is why set is not released here. The proxy's
        // own creating reference is dropped once the list holds it.
        QmMedia::ProxyMedium* proxy = QmMedia::ProxyMedium::createFromAttributes(set);
        list->addItem(proxy);
        proxy->release();
    }
    return list;
}

Testing::RegistryRecords& records()
{
    // Built on the first call and kept, so both benchmarks share one registry and its set-up
    // happens outside the timed loops.
    static Testing::RegistryRecords registry{{"Tempo", QmMedia::kAttributeReal},
                                             {"Rating", QmMedia::kAttributeInteger},
                                             {"Length", QmMedia::kAttributeInteger},
                                             {"FileName", QmMedia::kAttributeText},
                                             {"Loop", QmMedia::kAttributeYesNo}};
    return registry;
}

void BM_WriteBinary(benchmark::State& state)
{
    auto media = mediaList(state.range(0) != 0);
    auto serializer = owned(new MediaListSerializer);
    serializer->setAttributeRecords(&records());
    for (auto _ : state)
    {
        // A new byte list for each pass keeps the output from growing; its allocation is therefore
        // part of the measured time.
        Structures::Int8List bytes;
        auto stream = owned(BinaryStorageStream::create(bytes));
        benchmark::DoNotOptimize(serializer->writeBinary(media, stream.get()));
    }
}
BENCHMARK(BM_WriteBinary)->Arg(0)->Arg(1)->ArgNames({"packed"})->Unit(benchmark::kMillisecond);

void BM_ReadBinary(benchmark::State& state)
{
    auto media = mediaList(state.range(0) != 0);
    auto serializer = owned(new MediaListSerializer);
    serializer->setAttributeRecords(&records());
    Structures::Int8List bytes;
    // The input is written once, before timing starts. The temporary stream lives until the end of
    // this statement, which is long enough for the write.
    serializer->writeBinary(media, owned(BinaryStorageStream::create(bytes)).get());
    for (auto _ : state)
    {
        // Reading uses up a stream, so each pass needs a new one over the same bytes.
        auto stream = owned(BinaryStorageStream::create(bytes));
        // The list that was read is released at the end of each pass, so the time includes taking
        // it down as well as building it.
        auto read = owned(serializer->readBinary(stream.get()));
        benchmark::DoNotOptimize(read.get());
    }
}
BENCHMARK(BM_ReadBinary)->Arg(0)->Arg(1)->ArgNames({"packed"})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace MedialistserializerBench
} // namespace Quelmarsh::MediaIO
