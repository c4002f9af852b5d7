/*
 * Times two parsers over one generated document of 100000 medium lines, so that their figures can
 * be compared directly. parseMediaList is instantiated once per parser class. Each round opens a
 * fresh stream, parses it to the end and passes the result through held, whose overloads let the
 * same template own either result type.
 */
#include "media/content/documents/medialistparser.h"
#include "media/content/documents/rawmedialistparser.h"

#include "media/content/documents/tests/documentstream.h"
#include "media/content/documents/tests/medialisttestsupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace MedialistparsersBench
{
namespace
{

constexpr int kMediumLines = 100000;

// The text sits in a function-local static, so it is built once on first use and both benchmarks
// read the same string.
const std::string& mediaListDocument()
{
    static const std::string document = []
    {
        std::string text =
            "[DocType] 'Quelmarsh MediaList'\n[Version] '1'\n[Encoding] 'utf-8'\n" + Testing::kCommonColumns;
        for (int line = 0; line < kMediumLines; ++line)
            text += "[Medium] '/content/Drums/Kick " + std::to_string(line) + ".wav', 'Kick " +
                    std::to_string(line) + "', 0, " + std::to_string(line % 200) + ", 2\n";
        return text;
    }();
    return document;
}

// Each parser's result, held so that it goes at the end of the round.
IPtr<ITList<IMedium>> held(ITList<IMedium>* media)
{
    return owned(media);
}

std::shared_ptr<RawMediaList> held(std::shared_ptr<RawMediaList> media)
{
    return media;
}

template <class Parser>
void parseMediaList(benchmark::State& state)
{
    // The registry is filled before the loop, which keeps its cost out of the timing, and serves
    // the rounds that follow.
    Testing::RecordingWriteAccess access;
    Testing::registerCommonAttributes(access);
    for (auto _ : state)
    {
        Testing::DocumentStream stream(mediaListDocument());
        Parser parser(stream.get(), &access);
        auto media = held(parser.parse());
        benchmark::DoNotOptimize(media.get());
    }
    // An item is one medium line, so the reported rate is lines per second whatever the number of
    // rounds.
    state.SetItemsProcessed(state.iterations() * kMediumLines);
}

BENCHMARK(parseMediaList<MediaListParser>)->Unit(benchmark::kMillisecond);
BENCHMARK(parseMediaList<RawMediaListParser>)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace MedialistparsersBench
} // namespace Quelmarsh::QmMedia
