/*
 * Times the render call of a Tallic loop object, reached through the built module's entry points.
 * The loop is prepared once, outside the timing, and the object is rewound when its sound has run
 * out, so that the measured calls do not drift into plain silence.
 */
#include "rex/tests/tallichost.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace Quelmarsh::TallicBench
{
namespace RexRenderBench
{
namespace
{

constexpr int kSlices = 64;
constexpr size_t kSliceFrames = 4096;
constexpr int64 kFramesPerCall = 512;

// A stereo loop of 64 slices of 4096 frames, rendered 512 frames a call through the
// staged module, starting over whenever the whole loop with its gaps has played.
void renderStereoLoop(benchmark::State& state)
{
    TallicHost::LoadedModule module;
    if (!module.complete() || !module.bundleEntry(module.handle))
    {
        state.SkipWithError("the staged module does not load");
        return;
    }
    IPluginFactory* pluginFactory = module.getPluginFactory();
    void* made = nullptr;
    pluginFactory->createInstance(IREX2ObjectFactory::iid.bytes(), IREX2ObjectFactory::iid.bytes(), &made);
    auto* objects = static_cast<IREX2ObjectFactory*>(made);

    TallicHost::Loop loop;
    loop.channels = 2;
    loop.sampleRate = 44100;
    for (int i = 0; i < kSlices; ++i)
        loop.slices.push_back(
            {i * 960, {TallicHost::ramp(float(i), kSliceFrames), TallicHost::ramp(-float(i), kSliceFrames)}});
    TallicHost::MemoryStream stream(TallicHost::loopFile(loop));
    IREX2Object* object = objects->createObject(&stream);
    // The default gap of a quarter second is 11025 frames here, so the loop lasts 64 x (4096 +
    // 11025) = 967744 frames. That is no multiple of 512: call 1891 renders the last 64 frames and
    // 448 of silence, and the call after it rewinds first.
    const int64 playedFrames = kSlices * (int64(kSliceFrames) + 44100 / 4);

    std::vector<float> output(kFramesPerCall * 2);
    for (auto _ : state)
    {
        if (object->getPosition() >= playedFrames) object->rewind();
        benchmark::DoNotOptimize(object->render(kFramesPerCall, output.data()));
        benchmark::ClobberMemory();
    }
    // Items are frames, so the reported rate is frames per second.
    state.SetItemsProcessed(state.iterations() * kFramesPerCall);

    object->release();
    objects->release();
    pluginFactory->release();
    module.bundleExit();
}
BENCHMARK(renderStereoLoop);

} // namespace
} // namespace RexRenderBench
} // namespace Quelmarsh::TallicBench
