/*
 * Turns microseconds into numbers of spinPause batches, using a rate measured on the running
 * machine. The first conversion triggers the measurement and later ones reuse it.
 */
#include "base/fbarrierspin.h"

#include "base/cpupause.h"

#include <chrono>
#include <cmath>

namespace Quelmarsh
{

namespace
{

constexpr int kBatchesPerSample = 10000;
constexpr double kNanosPerSecond = 1e9;

int64 nanosOfSample()
{
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatchesPerSample; ++i)
        spinPause();
    const auto end = std::chrono::steady_clock::now();
    const int64 nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count();
    // At least 1, because the caller divides by it.
    return nanos > 0 ? nanos : 1;
}

// One short sample tells how many samples fill a second; their sum gives the rate.
double measureRate()
{
    // A sample of 100000 ns asks for 10000 + 1 samples.
    const int64 samples = static_cast<int64>(kNanosPerSecond) / nanosOfSample() + 1;
    int64 total = 0;
    for (int64 i = 0; i < samples; ++i)
        total += nanosOfSample();
    return static_cast<double>(samples) * kBatchesPerSample * kNanosPerSecond / static_cast<double>(total);
}

} // namespace

void spinPause()
{
    for (int i = 0; i < 10; ++i)
        cpuPause();
}

double calibrateSpinLoop()
{
    // A function-local static is initialised once; threads arriving meanwhile wait for the
    // measurement to finish.
    static const double rate = measureRate();
    return rate;
}

int64 spinLoopsFor(uint64 microseconds)
{
    return std::llround(static_cast<double>(microseconds) * calibrateSpinLoop() / 1e6);
}

void spinFor(uint64 microseconds)
{
    // Truncates where spinLoopsFor rounds: 1.5 batches become 1 here and 2 there.
    const auto batches = static_cast<int64>(static_cast<double>(microseconds) * calibrateSpinLoop() / 1e6);
    for (int64 i = 0; i < batches; ++i)
        spinPause();
}

} // namespace Quelmarsh
