/*
 * Measures two bulk jobs: migrating many raw value lists through three migrations, and running a
 * patch document of many blocks through the patch processor. The first builds fresh lists outside
 * the measured time and then passes each one to the migrator. The second parses the same text
 * again in each iteration and counts the updates reported to its handler.
 */
#include "media/content/documents/attributemigratorimp.h"
#include "media/content/documents/charactermigration.h"
#include "media/content/documents/mediametaconfigparser.h"
#include "media/content/documents/mediapatchprocessor.h"
#include "media/content/documents/pathinfomigration.h"
#include "media/content/documents/pulsewickmigration.h"
#include "media/content/documents/tests/documentstream.h"
#include "media/content/documents/tests/migrationtestsupport.h"
#include "media/content/documents/tests/vocabularytestsupport.h"
#include "media/content/documents/vocabularylist.h"
#include "media/model/server/rpnfilterstack.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace DocumentmigrationsBench
{
namespace
{

using Testing::VocabularyNode;

// Lists per iteration; the figure also scales the reported item count, so both must use the same
// constant.
constexpr int kRawLists = 100000;
constexpr int kPatchBlocks = 10000;

// A vocabulary of a few dozen nodes per list.
std::vector<VocabularyNode> firstLevel(const std::string& prefix, int parents, int children)
{
    std::vector<VocabularyNode> nodes;
    for (int p = 0; p < parents; ++p)
    {
        VocabularyNode parent{prefix + " Group " + std::to_string(p), {}};
        // Numbers the items on across the parents. With 8 children, child 3 of parent 2 is item 2
        // * 8 + 3 = 19.
        for (int c = 0; c < children; ++c)
            parent.children.push_back({prefix + " Item " + std::to_string(p * children + c), {}});
        nodes.push_back(std::move(parent));
    }
    return nodes;
}

void migrateRawListsWithPathInformation(benchmark::State& state)
{
    Testing::VocabularyBundle bundle;
    // Six parents with eight children each give 48 items per list, which the i % 6 and i % 48 in
    // the paths below run through.
    for (const char* list : {"typelist", "stylelist", "propertylist", "moodlist", "articulationlist"})
        bundle.write(list, Testing::vocabularyDocument(list, firstLevel(list, 6, 8)));
    // Declared before the migrator, so it is destroyed after the path migration that was built
    // with it.
    VocabularyList lists(bundle.bundle());
    AttributeMigratorImp migrator;
    migrator.addMigration(std::make_unique<CharacterMigration>());
    migrator.addMigration(std::make_unique<PathInfoMigration>(lists));
    migrator.addMigration(std::make_unique<PulsewickMigration>());

    Testing::RecordTable records;
    const RecordLookup lookup = records.lookup();
    for (auto _ : state)
    {
        // Migrating changes the lists, and a second pass would find the properties already filled.
        // New lists are therefore made for each iteration while the clock is stopped.
        state.PauseTiming();
        std::vector<RawValueList> media;
        media.reserve(kRawLists);
        // The number i keeps the paths distinct while the vocabulary words repeat. For i = 50 the
        // path holds group 50 % 6 = 2 and item 50 % 48 = 2.
        for (int i = 0; i < kRawLists; ++i)
            media.push_back(Testing::rawListOf(
                {{"FilePath", "/Library/typelist_group_" + std::to_string(i % 6) + "/moodlist item " +
                                  std::to_string(i % 48) + "/take_" + std::to_string(i) + ".wav"},
                 {"MusicalCharacter", "Mono|Warm"}},
                records));
        state.ResumeTiming();
        int changed = 0;
        for (auto& values : media)
            changed += migrator.migrate(values, lookup) ? 1 : 0;
        // Keeps the compiler from dropping the loop whose result is not used otherwise.
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * kRawLists);
}
BENCHMARK(migrateRawListsWithPathInformation)->Unit(benchmark::kMillisecond);

void processPatchOfManyBlocks(benchmark::State& state)
{
    std::string document = "[DocType] 'Quelmarsh MediaPatch'\n[Version] '1'\n[Encoding] 'utf-8'\n";
    // The filters are in postfix order: two conditions come first, then the operator that joins
    // them. The block number makes each title condition different.
    for (int block = 0; block < kPatchBlocks; ++block)
        document += "[Group] Key = 'g', Name = 'G'\n"
                    "[Filter] Key = 'Title', Condition = 'StartsWith', Value = 'Take " +
                    std::to_string(block) +
                    "'\n"
                    "[Filter] Key = 'Tempo', Condition = 'Greater', Value = '100'\n"
                    "[Filter] Operator = 'And'\n"
                    "[Update] Type = 'TEXT', Key = 'Genre', Value = 'House', Flags = 'hw'\n";

    auto context = std::make_shared<MediaPatchProcessor::Context>();
    // Hands out a new stack on each call, so no filters are left over from an earlier use.
    context->filterStackFactory = [] { return owned<IRpnFilterStack>(new Raw::RpnFilterStack); };
    int updates = 0;
    context->groupHandler = [](const MediaPatchProcessor::PairMap&) {};
    // Captures the counter by reference, so it has to live as long as the context can call the
    // handler.
    context->updateHandler = [&updates](IFilter*, const MediaPatchProcessor::PairMap&) { ++updates; };
    MediaPatchProcessor processor(context, true);
    for (auto _ : state)
    {
        // A parser reads its stream to the end, so both are made anew for each iteration, while
        // the processor is reused.
        Testing::DocumentStream stream(document);
        MediaMetaConfigParser parser(stream.get());
        const auto result = processor.process(parser);
        // A failed document would give a meaningless time, so the benchmark reports the message
        // instead.
        if (!result.success) state.SkipWithError(result.message.c_str());
    }
    benchmark::DoNotOptimize(updates);
    state.SetItemsProcessed(state.iterations() * kPatchBlocks);
}
BENCHMARK(processPatchOfManyBlocks)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace DocumentmigrationsBench
} // namespace Quelmarsh::QmMedia
