/*
 * Times two filter jobs: a tree's round trip through its binary form, and matching a flat compound
 * against a large attribute set. Both build their filters before the timed loop, so construction
 * of the source tree is not measured. Results go to DoNotOptimize, which keeps the compiler from
 * dropping the work.
 */
#include "base/fvariant.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/rawfilter.h"
#include "media/model/tests/filter_testsupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::Raw
{
namespace FilterBench
{
namespace
{

using enum ICondition::Operator;
using enum ICompoundFilter::Operator;

using Testing::AttributeSet;
using Testing::FilterRef;
using Testing::RecordAccess;

// An or of seven ands, each of six conditions, plus the eight compounds: 50 nodes.
FilterRef fiftyNodes()
{
    FilterRef root(Filter::newCompound(kOr));
    for (int group = 0; group < 7; ++group)
    {
        // Only the root sits in a FilterRef. Inner nodes and conditions go to appendChild as raw
        // pointers and are not released here.
        Filter* node = Filter::newCompound(kAnd);
        for (int leaf = 0; leaf < 6; ++leaf)
            node->appendChild(Filter::newCondition(("Attribute" + std::to_string(leaf)).c_str(), kContains,
                                                   "value " + std::to_string(group)));
        root->appendChild(node);
    }
    return root;
}

void writeAndReadFiftyNodes(benchmark::State& state)
{
    FilterRef filter = fiftyNodes();
    RecordAccess noRecords;
    for (auto _ : state)
    {
        // A new list for each pass keeps one pass's bytes out of the next. Its allocation, and the
        // freeing of the tree read back, are therefore part of the measured time.
        Structures::Int8List bytes;
        Filter::writeBinary(filter.get(), bytes, &noRecords);
        IBStream* stream = MediaIO::BinaryStorageStream::create(bytes);
        FilterRef back(Filter::readBinary(stream));
        stream->release();
        benchmark::DoNotOptimize(back.get());
    }
}
BENCHMARK(writeAndReadFiftyNodes);

void matchTenConditionsAgainst130Attributes(benchmark::State& state)
{
    std::vector<std::string> texts; // the variants only point at them
    std::vector<std::pair<std::string, FVariant>> values;
    for (int index = 0; index < 130; ++index)
        texts.push_back("Some text " + std::to_string(index));
    // A second loop is needed: growing texts moves its strings, and a short string keeps its
    // characters inside itself, so a pointer taken during the first loop could dangle.
    for (int index = 0; index < 130; ++index)
    {
        const std::string id = "Attribute" + std::to_string(index);
        if (index % 2)
            values.emplace_back(id, FVariant(int64(index)));
        else
            values.emplace_back(id, FVariant(texts[std::size_t(index)].c_str()));
    }
    AttributeSet set(values);
    FilterRef filter(Filter::newCompound(kAnd));
    // Because 13 is odd, index * 13 is odd exactly when index is, so number conditions meet number
    // attributes and text conditions meet texts. Index 3 asks whether Attribute39, which holds 39,
    // is at least 1. All ten conditions hold, so no failing one can end the match early.
    for (int index = 0; index < 10; ++index)
        filter->appendChild(Filter::newCondition(("Attribute" + std::to_string(index * 13)).c_str(),
                                                 index % 2 ? kGreaterOrEqual : kContains,
                                                 index % 2 ? "1" : "text"));
    for (auto _ : state)
        benchmark::DoNotOptimize(filter->match(set.get()));
}
BENCHMARK(matchTenConditionsAgainst130Attributes);

} // namespace
} // namespace FilterBench
} // namespace Quelmarsh::QmMedia::Raw
