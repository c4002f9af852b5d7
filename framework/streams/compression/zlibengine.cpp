/*
 * Adapts zlib's deflate and inflate to the engine's coder interfaces and registers the engine as a
 * compiled-in component. Each coder has one z_stream and one window: the compressor lets deflate
 * fill the window and writes it to the output, while the decompressor fills it from the input and
 * inflates straight into the caller's buffer. A coder works only after a successful init. Its
 * active flag says that the z_stream holds zlib state which still has to be ended, and init ends
 * an earlier stream first, so a coder can be used again.
 */
#include "framework/streams/compression/zlibengine.h"

#include "base/onetimeprocedure.h"
#include "framework/services/fcomponentregistry.h"
#include "framework/streams/ibstream.h"

#include <climits>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>

namespace Quelmarsh::ZLib
{

namespace
{

voidpf allocate(voidpf, uInt items, uInt size)
{
    // Dividing avoids the overflow that multiplying could cause: with a 32-bit uInt, 65536 items
    // of 65536 bytes exceed the limit of 65535 items and are refused.
    if (size != 0 && items > std::numeric_limits<uInt>::max() / size) return Z_NULL;
    // An exception must not pass through zlib's C code, so a failed allocation answers null, which
    // zlib reports as an error.
    return new (std::nothrow) uint8[size_t(items) * size];
}

void deallocate(voidpf, voidpf memory)
{
    delete[] static_cast<uint8*>(memory);
}

void prepare(z_stream& zstream, void* coder)
{
    zstream = z_stream{};
    zstream.zalloc = &allocate;
    zstream.zfree = &deallocate;
    zstream.opaque = coder;
}

FUnknown* createEngine(FUnknown*, FComponentDescription*)
{
    return static_cast<FObject*>(new ZLibEngine);
}

OneTimeProcedure engineSetup(true, &ZLibEngine::registerEngine, "ZLibCompressor", 0);

} // namespace

bool ZLibEngine::registerWith(FComponentRegistry& registry)
{
    return registry.registerCompiledIn(kCategory, kComponentName, INT_MAX, &createEngine, kClassId);
}

bool ZLibEngine::registerEngine()
{
    static std::once_flag once;
    static bool registered = false;
    // Threads that arrive during the first call wait for it to end, so each of them returns the
    // final result.
    std::call_once(once,
                   []
                   {
                       FComponentRegistry* registry = FComponentRegistry::instance();
                       registered = registry && registerWith(*registry);
                   });
    return registered;
}

ICompressor* ZLibEngine::createCompressor()
{
    return new ZLibCompressor;
}

IDecompressor* ZLibEngine::createDecompressor()
{
    return new ZLibDecompressor;
}

int zlibLevel(float level)
{
    if (std::isnan(level) || level < 0) return Z_DEFAULT_COMPRESSION;
    const float scaled = level * 9.0f;
    // Compared before the cast because converting a float too large for int is undefined. A level
    // of 0.5 gives 4.5 and so 4; 1.0 gives 9.
    if (scaled >= 9.0f) return 9;
    return int(scaled);
}

// Compressor

ZLibCompressor::ZLibCompressor() : window(kWindowSize) {}

ZLibCompressor::~ZLibCompressor()
{
    release();
}

void ZLibCompressor::release()
{
    if (active) deflateEnd(&zstream);
    active = false;
}

void ZLibCompressor::resetWindow()
{
    zstream.next_out = window.bytes();
    zstream.avail_out = window.getSize();
}

bool ZLibCompressor::drainWindow()
{
    // The filled size comes from avail_out, so it must be taken before the reset: 65000 bytes free
    // of 65536 means 536 to write. The reset moves only zlib's pointers and leaves the bytes in
    // place for the write.
    const int32 filled = int32(window.getSize() - zstream.avail_out);
    resetWindow();
    if (filled == 0) return true;
    int32 written = 0;
    return output->write(window.bytes(), filled, &written) == kResultOk && written == filled;
}

bool ZLibCompressor::init(IBStream* stream, float level)
{
    release();
    if (!stream || window.getSize() != kWindowSize) return false;
    output = stream;
    prepare(zstream, this);
    // Must follow prepare, which clears the whole struct including the output pointers.
    resetWindow();
    active = deflateInit_(&zstream, zlibLevel(level), kAnnouncedVersion, int(sizeof(z_stream))) == Z_OK;
    return active;
}

bool ZLibCompressor::write(const void* bytes, int32 count)
{
    if (count == 0) return true;
    if (!active || count < 0 || !bytes) return false;
    zstream.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    zstream.avail_in = uInt(count);
    while (zstream.avail_in > 0)
    {
        if (deflate(&zstream, Z_NO_FLUSH) != Z_OK) return false;
        // Emptying a full window at once gives the next deflate call room for output, without
        // which it could make no progress and would not answer Z_OK.
        if (zstream.avail_out == 0 && !drainWindow()) return false;
    }
    return true;
}

bool ZLibCompressor::flush()
{
    if (!active) return false;
    zstream.avail_in = 0;
    do
    {
        // Z_BUF_ERROR: nothing left to flush.
        const int result = deflate(&zstream, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_BUF_ERROR) return false;
        if (!drainWindow()) return false;
    } while (zstream.avail_out == 0);
    return true;
}

bool ZLibCompressor::finish()
{
    if (!active) return false;
    zstream.avail_in = 0;
    bool complete = false;
    for (;;)
    {
        const int result = deflate(&zstream, Z_FINISH);
        if (result == Z_STREAM_END)
        {
            complete = drainWindow();
            break;
        }
        // Z_OK here means that deflate ran out of window before the end of the stream, so the
        // window is emptied and Z_FINISH repeated.
        if ((result != Z_OK && result != Z_BUF_ERROR) || !drainWindow()) break;
    }
    // Runs on success and failure alike, so a second finish, or a write after it, answers false
    // until the next init.
    release();
    return complete;
}

// Decompressor

ZLibDecompressor::ZLibDecompressor() : window(kWindowSize) {}

ZLibDecompressor::~ZLibDecompressor()
{
    end();
}

bool ZLibDecompressor::refill()
{
    const int64 count = input.read(window.bytes(), int32(window.getSize()));
    if (count <= 0) return false;
    // This replaces the input pointers, so refill may be called only once inflate has used up the
    // earlier input.
    zstream.next_in = window.bytes();
    zstream.avail_in = uInt(count);
    return true;
}

bool ZLibDecompressor::init(IBStream* stream)
{
    end();
    if (!stream || window.getSize() != kWindowSize) return false;
    input.reset(stream);
    prepare(zstream, this);
    streamEnded = false;
    // The first input is loaded after prepare, which would clear its pointers. An empty input
    // therefore already fails init.
    if (!refill()) return false;
    active = inflateInit_(&zstream, kAnnouncedVersion, int(sizeof(z_stream))) == Z_OK;
    return active;
}

int32 ZLibDecompressor::read(void* buffer, int32 count)
{
    // Tested before active, so that reads past the end of the stream keep answering 0, even after
    // end.
    if (count == 0 || streamEnded) return 0;
    if (!active || count < 0 || !buffer) return -1;
    zstream.next_out = static_cast<Bytef*>(buffer);
    zstream.avail_out = uInt(count);
    while (zstream.avail_out > 0)
    {
        // Input that ends before the stream does is cut data, not an end.
        if (zstream.avail_in == 0 && !refill()) return -1;
        const int result = inflate(&zstream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
        {
            streamEnded = true;
            break;
        }
        if (result != Z_OK) return -1;
    }
    // Shorter than asked only at the end of the stream: with 100 wanted and 30 left, avail_out
    // stays at 70 and the answer is 30.
    return count - int32(zstream.avail_out);
}

bool ZLibDecompressor::end()
{
    if (!active) return false;
    active = false;
    return inflateEnd(&zstream) == Z_OK;
}

} // namespace Quelmarsh::ZLib
