#pragma once

// What the REX tests and the benchmark share: the staged module loaded as a host
// loads it, loop files of the "QLRX" format, and a byte stream over memory.

#include "framework/services/ipluginfactory.h"
#include "rex/irex2object.h"
#include "rex/sharedlib/rexshared.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace Quelmarsh::TallicHost
{

inline const std::string kModuleFile = QM_TALLIC_BUNDLE "/Contents/Linux/Tallic.so";
inline const std::string kLibraryFile = QM_TALLIC_BUNDLE "/Contents/Frameworks/librexshared.so";

// The staged module, loaded by its path, and the REX library that it loaded itself
// (found only when the module's RUNPATH led the loader to the Frameworks folder).
class LoadedModule
{
public:
    LoadedModule()
    {
        handle = dlopen(kModuleFile.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        library = dlopen(kLibraryFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
        getPluginFactory = reinterpret_cast<GetPluginFactoryFunction>(dlsym(handle, kGetPluginFactoryName));
        bundleEntry = reinterpret_cast<BundleEntryFunction>(dlsym(handle, kBundleEntryName));
        bundleExit = reinterpret_cast<BundleExitFunction>(dlsym(handle, kBundleExitName));
        auto journalOf =
            library ? reinterpret_cast<decltype(&rexSharedJournal)>(dlsym(library, "rexSharedJournal"))
                    : nullptr;
        journal = journalOf ? journalOf() : nullptr;
    }
    ~LoadedModule()
    {
        if (library) dlclose(library);
        if (handle) dlclose(handle);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool complete() const { return getPluginFactory && bundleEntry && bundleExit && journal; }

    // A call of the REX library, as the module reaches it.
    template <class Function>
    Function* libraryCall(const char* name) const
    {
        return reinterpret_cast<Function*>(dlsym(library, name));
    }

    std::string journalText() const
    {
        std::string text(static_cast<size_t>(journal->read(nullptr, 0)) + 1, '\0');
        text.resize(static_cast<size_t>(journal->read(text.data(), static_cast<int32>(text.size()))));
        return text;
    }

    void* handle = nullptr;
    void* library = nullptr;
    GetPluginFactoryFunction getPluginFactory = nullptr;
    BundleEntryFunction bundleEntry = nullptr;
    BundleExitFunction bundleExit = nullptr;
    const RexSharedJournal* journal = nullptr;
};

// A loop as its file states it; each slice lists its frames per channel.
struct Slice
{
    int32 ppqPosition = 0;
    std::vector<std::vector<float>> channels;
};

struct Loop
{
    int32 channels = 1;
    int32 sampleRate = 40;
    int32 tempo = 120000;
    int32 originalTempo = 100000;
    int32 ppqLength = 61440;
    int32 numerator = 4;
    int32 denominator = 4;
    int32 bitDepth = 16;
    std::vector<Slice> slices;
};

// count frames counting up from first (first, first + 1, ...).
inline std::vector<float> ramp(float first, size_t count)
{
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = first + static_cast<float>(i);
    return values;
}

// A one-channel slice of count frames counting up from first.
inline Slice monoSlice(int32 ppqPosition, float first, size_t count)
{
    return {ppqPosition, {ramp(first, count)}};
}

inline void appendWord(std::string& bytes, uint32 word)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((word >> shift) & 0xFF);
}

inline void appendInt(std::string& bytes, int32 value)
{
    appendWord(bytes, static_cast<uint32>(value));
}

// The "QLRX" file of a loop; every slice lists channels frames.
inline std::string loopFile(const Loop& loop)
{
    std::string bytes = "QLRX";
    appendInt(bytes, 1);
    for (int32 field : {loop.channels, loop.sampleRate, static_cast<int32>(loop.slices.size()), loop.tempo,
                        loop.originalTempo, loop.ppqLength, loop.numerator, loop.denominator, loop.bitDepth})
        appendInt(bytes, field);
    for (const Slice& slice : loop.slices)
    {
        appendInt(bytes, slice.ppqPosition);
        appendInt(bytes, slice.channels.empty() ? 0 : static_cast<int32>(slice.channels[0].size()));
    }
    for (const Slice& slice : loop.slices)
        for (const std::vector<float>& channel : slice.channels)
            for (float sample : channel)
            {
                uint32 word;
                std::memcpy(&word, &sample, sizeof word);
                appendWord(bytes, word);
            }
    return bytes;
}

// A byte stream over memory that the caller owns, as a host's stream is. The
// position may lie past the end; a read there or a failing read moves nothing.
class MemoryStream final : public IBStream
{
public:
    explicit MemoryStream(std::string bytes, int64 position = 0) : bytes(std::move(bytes)), position(position)
    {
    }

    bool failReads = false;

    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (numBytesRead) *numBytesRead = 0;
        if (failReads || numBytes < 0) return kResultFalse;
        const int64 available = std::max<int64>(0, static_cast<int64>(bytes.size()) - position);
        const int32 count = static_cast<int32>(std::min<int64>(numBytes, available));
        if (count > 0) std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(count));
        position += count;
        if (numBytesRead) *numBytesRead = count;
        return kResultOk;
    }
    tresult write(const void*, int32, int32*) override { return kResultFalse; }
    tresult seek(int64 to, int32 mode, int64* result) override
    {
        const int64 base = mode == kSeekSet   ? 0
                           : mode == kSeekCur ? position
                                              : static_cast<int64>(bytes.size());
        if (base + to < 0) return kInvalidArgument;
        position = base + to;
        if (result) *result = position;
        return kResultOk;
    }
    tresult tell(int64* at) override
    {
        if (!at) return kInvalidArgument;
        *at = position;
        return kResultOk;
    }

private:
    std::string bytes;
    int64 position;
};

} // namespace Quelmarsh::TallicHost
