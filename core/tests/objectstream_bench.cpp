/*
 * Times how fast one fixed tree is written to and read from an object stream. Both cases build the
 * tree before the timed loop and open the same writer or reader again for each pass, so that setup
 * stays out of the figures. Rates count nodes, not trees.
 */
#include "core/memorystream.h"
#include "core/objectreader.h"
#include "core/objectwriter.h"
#include "core/tests/objectstream_fixtures.h"
#include "framework/streams/ibstream.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::Core
{
namespace ObjectstreamBench
{
namespace
{

using namespace Fixtures;

// A root with 9 children of 10 children each: 100 nodes.
Owned hundredNodes()
{
    const TypeInfo* type = fixtureType("Fx::Node");
    Owned root;
    root.type = type;
    root.value = type->create();
    Node& top = root.as<Node>();
    top.value = 1;
    for (int32 i = 0; i < 9; ++i)
    {
        auto child = std::make_unique<Node>();
        child->value = i;
        for (int32 j = 0; j < 10; ++j)
        {
            child->children.items.push_back(std::make_unique<Node>());
            // The leaves get the values 0 to 89: i = 3 and j = 4 gives 34.
            child->children.items.back()->value = i * 10 + j;
        }
        top.children.items.push_back(std::move(child));
    }
    return root;
}

void writeTree(benchmark::State& state)
{
    const Owned tree = hundredNodes();
    auto memory = createMemoryStream(4);
    ObjectWriter writer;
    for (auto _ : state)
    {
        memory->reset();
        writer.open(memory->stream(), 0);
        writer.write(tree.any());
        benchmark::DoNotOptimize(memory->size());
    }
    // One pass handles 1 + 9 + 9 * 10 = 100 nodes; the factor must follow the shape that
    // hundredNodes builds.
    state.SetItemsProcessed(int64(state.iterations()) * 100);
}
BENCHMARK(writeTree);

void readTree(benchmark::State& state)
{
    // The temporary tree lives to the end of this statement, so the Any that points to it holds
    // while it is written.
    const Bytes bytes = writeObjects({hundredNodes().any()});
    IBStream* stream = createReadOnlyStream(bytes.data(), bytes.size());
    ObjectReader reader;
    for (auto _ : state)
    {
        stream->seek(0, IBStream::kSeekSet);
        reader.open(stream, 0);
        reader.setTypePrefix("Fx");
        // The tree is freed at the end of each pass, so the time includes its destruction.
        const Owned tree(reader.read());
        benchmark::DoNotOptimize(tree.value);
    }
    stream->release();
    state.SetItemsProcessed(int64(state.iterations()) * 100);
}
BENCHMARK(readTree);

} // namespace
} // namespace ObjectstreamBench
} // namespace Quelmarsh::Core
