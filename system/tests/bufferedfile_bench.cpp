/*
 * Measures how fast a native file is read and written one byte at a time, through the plain stream
 * and through the block buffer. Each benchmark takes that choice as its argument, opens the file
 * anew in each iteration and reports throughput over 8 MiB before it removes the file.
 */
#include "system/fs/fstypes.h"
#include "system/fs/nativefilesystem.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace Quelmarsh::FS
{
namespace BufferedfileBench
{
namespace
{

constexpr std::size_t kFileBytes = 8 * 1024 * 1024;

std::string benchFile()
{
    // The process id keeps two runs at the same time from using one file.
    return (std::filesystem::temp_directory_path() / ("qmfs-bench-" + std::to_string(::getpid()))).string();
}

// Reads the whole file byte by byte, through the block buffer or the plain stdio stream.
void getcOverFile(benchmark::State& state)
{
    const std::string path = benchFile();
    std::ofstream(path, std::ios::binary) << std::string(kFileBytes, 'x');
    // Argument 0 selects the plain stream, 1 the buffered one.
    const bool buffered = state.range(0) != 0;
    for (auto _ : state)
    {
        const auto stream = NativeFilesystem::instance().open(Core::Path(path), kRead, buffered).value();
        int64 sum = 0;
        for (int32 byte = stream->getc(); byte >= 0; byte = stream->getc())
            sum += byte;
        // Without this the compiler could drop the summing, whose result nothing else uses.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(kFileBytes));
    std::filesystem::remove(path);
}
BENCHMARK(getcOverFile)->ArgName("buffered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Writes the file byte by byte.
void putcOverFile(benchmark::State& state)
{
    const std::string path = benchFile();
    const bool buffered = state.range(0) != 0;
    for (auto _ : state)
    {
        const auto stream =
            NativeFilesystem::instance().open(Core::Path(path), kWrite | kTruncate, buffered).value();
        for (std::size_t i = 0; i < kFileBytes; ++i)
            stream->putc(int32(i & 0xFF));
        // Closing belongs to the measured work, since the last partly filled block is written only
        // here.
        stream->close();
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(kFileBytes));
    std::filesystem::remove(path);
}
BENCHMARK(putcOverFile)->ArgName("buffered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace BufferedfileBench
} // namespace Quelmarsh::FS
