/*
 * Times the two XML parsers on one generated document of about a megabyte, and text escaping on a
 * short string with either value of its flag. Each benchmark sets the bytes it processed, so the
 * rates of the two parsers compare directly. The document is built on first use and then shared,
 * while each iteration wraps it in a new stream and a new parser. Copying the document into that
 * stream is therefore part of the measured time, equally for both parsers.
 */
#include "base/iptr.h"
#include "framework/streams/tests/xmltestsupport.h"
#include "framework/streams/xml/fxmlparser.h"
#include "framework/streams/xml/fxmlparser2.h"
#include "framework/streams/xml/xmlescape.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh
{
namespace XmlBench
{
namespace
{

using Testing::bytesOf;
using Testing::ByteVectorStream;

// About 1 MB of nested elements with attributes, text and references.
const std::string& megabyteDocument()
{
    static const std::string document = []
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<library>\r\n";
        // The size is tested before an element is added, so the text passes 1 MiB by no more than
        // one element and the closing tag.
        for (int32 i = 0; text.size() < 1024 * 1024; ++i)
            text += "\t<medium id=\"" + std::to_string(i) +
                    "\" name=\"Loop &amp; Groove\" tempo=\"120\">\r\n\t\t<tag>drums</tag>\r\n\t</medium>\r\n";
        return text + "</library>\r\n";
    }();
    return document;
}

class CountingParser : public FXmlParser
{
public:
    explicit CountingParser(FStream* stream) : FXmlParser(stream, true) {}
    int64 starts = 0;

protected:
    bool startElement(const char8*, CmArray&, bool, void*) override
    {
        ++starts;
        return true;
    }
};

void frameworkParser(benchmark::State& state)
{
    for (auto _ : state)
    {
        IPtr<ByteVectorStream> stream = owned(new ByteVectorStream(bytesOf(megabyteDocument())));
        CountingParser parser(stream);
        if (!parser.parseNextElement(nullptr)) state.SkipWithError("parse failed");
        // Using the count keeps the compiler from dropping the work that produces it.
        benchmark::DoNotOptimize(parser.starts);
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(megabyteDocument().size()));
}
BENCHMARK(frameworkParser)->Unit(benchmark::kMillisecond);

void expatParser(benchmark::State& state)
{
    for (auto _ : state)
    {
        IPtr<ByteVectorStream> stream = owned(new ByteVectorStream(bytesOf(megabyteDocument())));
        IPtr<FXmlParser2> parser = owned(new FXmlParser2);
        if (!parser->parse(stream)) state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(megabyteDocument().size()));
}
BENCHMARK(expatParser)->Unit(benchmark::kMillisecond);

void escapeText(benchmark::State& state)
{
    // Runs ahead of the timed loop, so the one-time set-up is not measured.
    Testing::runXmlStartup();
    const std::string text = "Caf\x8E & Bar <Live> \"Take 2\" $5 \xA0 plain words that need nothing at all";
    Buffer buffer;
    for (auto _ : state)
    {
        // Starts each pass at the front of the same buffer, so its text does not pile up over the
        // iterations.
        buffer.setFillSize(0);
        escapeXmlText(buffer, text.c_str(), state.range(0) != 0);
        benchmark::DoNotOptimize(buffer.bytes());
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(text.size()));
}
BENCHMARK(escapeText)->Arg(0)->Arg(1);

} // namespace
} // namespace XmlBench
} // namespace Quelmarsh
