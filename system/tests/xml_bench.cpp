/*
 * Measures how fast the XML writer and parser handle a document of many small elements held in
 * memory. Both benchmarks use the same document, so their item rates can be compared.
 */
#include "core/memorystream.h"
#include "system/xml/makers.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh::Xml
{
namespace XmlBench
{
namespace
{

constexpr int kElements = 100000;

void writeDocument(IBStream* stream)
{
    IPtr<IWriter> writer = makeWriter();
    writer->open(IPtr<IBStream>(stream), IWriter::kIndent, {});
    writer->startElement("items");
    for (int i = 0; i < kElements; ++i)
    {
        writer->startElement("item");
        // The ampersand makes the writer escape each value and the parser decode it again.
        writer->attribute("name", "entry & value");
        writer->text("some text", true);
        writer->endElement();
    }
    writer->close();
}

void XmlWrite(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A fresh stream for each round keeps the document from growing over the rounds.
        auto memory = Core::createMemoryStream(4);
        writeDocument(memory->stream());
        benchmark::DoNotOptimize(memory->size());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(XmlWrite)->Unit(benchmark::kMillisecond);

class CountingProcessor : public Reader::ProcessorAdapter
{
public:
    int32 startElement(Core::StringView, const Attributes& attributes) override
    {
        // Reading the attribute count makes the callback use its arguments. One parse adds 200001:
        // 100001 elements with the outer one, and 100000 attributes.
        elements += 1 + int64(attributes.size());
        return 0;
    }
    int64 elements = 0;
};

void XmlParse(benchmark::State& state)
{
    // The document is written once, outside the timed loop.
    auto memory = Core::createMemoryStream(4);
    writeDocument(memory->stream());
    IPtr<IParser> parser = makeParser();
    CountingProcessor processor;
    parser->setProcessor(&processor);
    for (auto _ : state)
    {
        // Writing and the previous parse both leave the position at the end, so without this the
        // parser would find nothing to read.
        memory->rewind();
        const ParseResult result = parser->parse(IPtr<IBStream>(memory->stream()), IParser::kUtf8);
        if (!result.ok) state.SkipWithError(result.message.c_str());
    }
    benchmark::DoNotOptimize(processor.elements);
    state.SetItemsProcessed(state.iterations() * kElements);
    state.SetBytesProcessed(state.iterations() * int64(memory->size()));
}
BENCHMARK(XmlParse)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace XmlBench
} // namespace Quelmarsh::Xml
