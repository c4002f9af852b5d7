/*
 * Measures the throughput of FFileStream, alone and under an FBufferedStream, by moving 4 MiB
 * through it in records of 16 or 4096 bytes. openStream gives the file stream, and writeRecords or
 * readRecords drives either kind through the common FStream interface, so the plain and buffered
 * figures compare directly. Opening and releasing the streams happens inside those timed loops. A
 * last benchmark keeps one descriptor-mode stream open and times single log lines.
 */
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/fbufferedstream.h"
#include "framework/streams/ffilestream.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh
{
namespace FfilestreamBench
{
namespace
{

using namespace Testing;

// Both record sizes divide this evenly, so writeRecords moves exactly this much: 262144 records of
// 16 bytes or 1024 of 4096. A size that does not divide it would write past the total that the
// reported rate is based on.
constexpr int64 kFileBytes = 4 << 20;

Ref<FFileStream> openStream(const std::string& path, bool forWriting)
{
    auto native = nativePath(path);
    FStream* stream = forWriting ? nativeFileSystem().openWriteStream(native.get(), FFileStream::kMayWrite)
                                 : nativeFileSystem().openReadStream(native.get(), 0);
    return Ref<FFileStream>(dynamic_cast<FFileStream*>(stream));
}

// Small records, as the archive writers and line readers move them.
void writeRecords(FStream& stream, int32 recordSize)
{
    const std::string record = bytePattern(static_cast<size_t>(recordSize));
    for (int64 done = 0; done < kFileBytes; done += recordSize)
        stream.writeRaw(record.data(), recordSize);
}

// Ends at the first result of 0 or less, so an error stops the loop just as the end of the file
// does.
void readRecords(FStream& stream, int32 recordSize)
{
    std::string record(static_cast<size_t>(recordSize), '\0');
    while (stream.readRaw(record.data(), recordSize) > 0)
        benchmark::DoNotOptimize(record.data());
}

void PlainFileWrites(benchmark::State& state)
{
    TemporaryFolder folder;
    for (auto _ : state)
    {
        auto stream = openStream(folder / "plain", true);
        writeRecords(*stream, static_cast<int32>(state.range(0)));
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(PlainFileWrites)->Arg(16)->Arg(4096);

void BufferedFileWrites(benchmark::State& state)
{
    TemporaryFolder folder;
    for (auto _ : state)
    {
        auto file = openStream(folder / "buffered", true);
        // Declared after the file, so it is destroyed first, while file still holds its reference.
        Ref<FBufferedStream> stream(createBufferedWriter(file.get(), 65536));
        writeRecords(*stream, static_cast<int32>(state.range(0)));
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BufferedFileWrites)->Arg(16)->Arg(4096);

void PlainFileReads(benchmark::State& state)
{
    TemporaryFolder folder;
    writeFile(folder / "in", bytePattern(kFileBytes));
    for (auto _ : state)
    {
        auto stream = openStream(folder / "in", false);
        readRecords(*stream, static_cast<int32>(state.range(0)));
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(PlainFileReads)->Arg(16)->Arg(4096);

void BufferedFileReads(benchmark::State& state)
{
    TemporaryFolder folder;
    // Prepared before the loop, so making the input is not timed.
    writeFile(folder / "in", bytePattern(kFileBytes));
    for (auto _ : state)
    {
        auto file = openStream(folder / "in", false);
        Ref<FBufferedStream> stream(new FBufferedStream(file.get(), 32768, false));
        readRecords(*stream, static_cast<int32>(state.range(0)));
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BufferedFileReads)->Arg(16)->Arg(4096);

// Lines of a log: each goes to a descriptor-mode file on its own, under the logger's
// lock, so its cost is what every logging thread waits for.
void DescriptorModeLogLines(benchmark::State& state)
{
    TemporaryFolder folder;
    auto native = nativePath(folder / "server.log");
    Ref<FFileStream> stream(dynamic_cast<FFileStream*>(nativeFileSystem().openWriteStream(
        native.get(), FFileStream::kMayWrite | FFileStream::kDescriptorMode)));
    const std::string line = bytePattern(120) + "\n";
    // One stream serves the whole run: the file grows by 121 bytes an iteration, and no open or
    // close is timed.
    for (auto _ : state)
        stream->writeRaw(line.data(), static_cast<int32>(line.size()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DescriptorModeLogLines);

} // namespace
} // namespace FfilestreamBench
} // namespace Quelmarsh
