#pragma once

#include "base/fbuffer.h"
#include "framework/streams/compression/fcompressionengine.h"
#include "framework/streams/compression/sourcereader.h"

#include <zlib.h>

namespace Quelmarsh
{
class FComponentRegistry;
}

namespace Quelmarsh::ZLib
{

// The compiled-in engine: one zlib stream per coding (two header bytes, deflate
// data, Adler-32 check), nothing added around it.
class ZLibEngine : public FCompressionEngine
{
public:
    static constexpr FUID kClassId{0x443752F1, 0x5680439C, 0xAC5CB48A, 0x13A8D6DE};
    static constexpr const char8* kComponentName = "Zlib Compressor";

    ICompressor* createCompressor() override;
    IDecompressor* createDecompressor() override;
    void getClassId(FUID& id) const override { id = kClassId; }

    // Registers the engine with the process's component registry once, whichever
    // call comes first (the start-up procedure "ZLibCompressor" makes one); true
    // when it is registered.
    static bool registerEngine();
    // Registers it with the given registry, any number of instances allowed.
    static bool registerWith(FComponentRegistry& registry);
};

// The size of the coders' windows.
constexpr uint32 kWindowSize = 65536;

// The zlib version the coders announce: any 1.x library accepts it.
constexpr const char8* kAnnouncedVersion = "1.1.3";

// zlib's level for ours: negative (or not a number) is zlib's default, otherwise
// level × 9 cut toward zero and kept within 0..9.
int zlibLevel(float level);

// Writes a zlib stream to the output through a 65536-byte window. A short or failed
// write of the output fails the coder, as does any zlib error.
class ZLibCompressor : public ICompressor
{
public:
    ZLibCompressor();
    ~ZLibCompressor() override;

    bool init(IBStream* output, float level) override;
    bool write(const void* bytes, int32 count) override;
    bool finish() override;
    bool flush() override;

private:
    // Writes the filled part of the window and empties it.
    bool drainWindow();
    void resetWindow();
    void release();

    z_stream zstream{};
    Buffer window;
    IBStream* output = nullptr;
    bool active = false;
};

// Reads a zlib stream from the input through a 65536-byte window. Corrupt data, a
// failing input and input that ends before the stream's end make read negative.
class ZLibDecompressor : public IDecompressor
{
public:
    ZLibDecompressor();
    ~ZLibDecompressor() override;

    bool init(IBStream* input) override;
    int32 read(void* buffer, int32 count) override;
    bool end() override;
    bool canSeek() override { return false; }
    int64 seek(int64, int32) override { return -1; }

private:
    // False when the input failed or ended.
    bool refill();

    z_stream zstream{};
    Buffer window;
    SourceReader input;
    bool active = false;
    bool streamEnded = false;
};

} // namespace Quelmarsh::ZLib
