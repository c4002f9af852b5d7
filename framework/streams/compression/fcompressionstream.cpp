/*
 * Wraps a byte stream so that writes are coded and reads decoded by the coders of a compression
 * engine. beginCompress or beginDecompress has to succeed before writeRaw or readRaw can move
 * bytes, and endCompress completes the coded data and tells whether that worked. position counts
 * plain bytes, and seek reaches a place by decoding up to it, from the start if it lies behind.
 * The static helpers run whole copies, estimate a ratio or decode into memory, while ScopedDecoder
 * keeps a decoded copy for the length of a scope.
 */
#include "framework/streams/compression/fcompressionstream.h"

#include "cm/cmbuffer.h"
#include "framework/services/progresshook.h"
#include "framework/streams/compression/sourcereader.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/fstreamcounter.h"
#include "framework/streams/streamposition.h"

#include <vector>

namespace Quelmarsh
{

namespace
{

constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;

} // namespace

FCompressionStream::FCompressionStream(IBStream* inner, FCompressionEngine* engine) : inner(inner)
{
    if (engine)
        this->engine = engine;
    else
        this->engine = owned(defaultEngine());
}

FCompressionStream::~FCompressionStream()
{
    // Finishing here, before the members are destroyed, matters because the coder writes its last
    // bytes to the borrowed inner stream. The result is lost, so callers who need it call
    // endCompress themselves.
    endCompress();
    if (decompressor) decompressor->end();
}

tresult FCompressionStream::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == ISizeableStream::iid)
    {
        addRef();
        *object = static_cast<ISizeableStream*>(this);
        return kResultOk;
    }
    return FStream::queryInterface(interfaceId, object);
}

FCompressionStream* FCompressionStream::clone() const
{
    // The copy shares the inner stream and the engine but gets no coder, so it needs its own begin
    // call before it can read or write.
    auto* copy = new FCompressionStream(inner.get(), engine.get());
    copy->setByteOrder(getByteOrder());
    copy->setFileType(getFileType());
    copy->plainSize = plainSize;
    return copy;
}

bool FCompressionStream::beginCompress(float level)
{
    if (!engine || !inner) return false;
    compressor.reset(engine->createCompressor());
    return compressor && compressor->init(inner.get(), level);
}

bool FCompressionStream::endCompress()
{
    if (!compressor) return false;
    // The result is taken before the coder is deleted. A second call finds no coder and answers
    // false, so the destructor does nothing after an explicit end.
    const bool complete = compressor->finish();
    compressor.reset();
    return complete;
}

bool FCompressionStream::beginDecompress(int64 size)
{
    // The size is the caller's word and is not checked against the data; -1 stands for unknown,
    // and seeking from the end then leaves the position alone.
    plainSize = size;
    if (!engine || !inner) return false;
    decompressor.reset(engine->createDecompressor());
    return decompressor && decompressor->init(inner.get());
}

int64 FCompressionStream::writeRaw(const void* buffer, int32 size)
{
    // All or nothing: the answer is either the full size or 0, which is why callers compare it
    // with the count they passed.
    if (!compressor || size < 0 || !compressor->write(buffer, size)) return 0;
    position += size;
    return size;
}

int64 FCompressionStream::readRaw(void* buffer, int32 size)
{
    if (!decompressor) return -1;
    const int32 count = decompressor->read(buffer, size);
    // A negative answer is passed on as the error and leaves position where it was.
    if (count < 0) return count;
    position += count;
    return count;
}

int64 FCompressionStream::seek(int64 offset, int32 mode)
{
    if (decompressor && decompressor->canSeek())
    {
        position = decompressor->seek(offset, mode);
        return position;
    }
    int64 target = position;
    if (mode == kSeekSet)
        target = offset;
    else if (mode == kSeekCur)
        target = saturatedSum(position, offset);
    else if (mode == kSeekEnd)
    {
        // Kept as callers know it: the offset counts back from the end, so 10 is ten
        // bytes before it.
        int64 size = -1;
        if (getStreamSize(size) != kResultOk || size < 0) return position;
        target = saturatedDifference(size, offset);
    }
    else
        return position;

    // Going from 500 back to 200 means restarting at 0 and decoding 200 bytes one at a time. A
    // target past the end stops where the data ends, and a negative one ends at 0, so the returned
    // position can differ from the one asked for.
    if (target < position) rewind();
    uint8 dropped;
    while (position < target && readRaw(&dropped, 1) == 1)
    {
    }
    return position;
}

bool FCompressionStream::rewind()
{
    if (position == 0) return true;
    if (decompressor)
    {
        if (decompressor->canSeek())
        {
            if (decompressor->seek(0, kSeekSet) == 0)
            {
                position = 0;
                return true;
            }
        }
        else
        {
            decompressor->end();
            int64 start = -1;
            // The decoder restarts at byte 0 of the inner stream, so the coded data has to begin
            // there. If the stream cannot get back or the coder cannot start, the decoder is
            // dropped and later reads answer -1.
            inner->seek(0, kSeekSet, &start);
            if (start != 0 || !decompressor->init(inner.get())) decompressor.reset();
        }
    }
    position = 0;
    return true;
}

void FCompressionStream::flush()
{
    if (compressor) compressor->flush();
}

tresult FCompressionStream::getStreamSize(int64& size)
{
    if (!engine || !decompressor) return kInternalError;
    // This is the size given to beginDecompress and may be -1 even though the call succeeds, so
    // callers check its sign.
    size = plainSize;
    return kResultOk;
}

tresult FCompressionStream::setStreamSize(int64)
{
    return kNotImplemented;
}

bool FCompressionStream::compress(IBStream* source, IBStream* destination, FCompressionEngine* engine,
                                  ProgressHook* progress, float level)
{
    if (!source || !destination) return false;
    auto coded = owned(new FCompressionStream(destination, engine));
    if (!coded->beginCompress(level)) return false;

    SourceReader reader(source);
    std::vector<uint8> buffer(kCopyBufferSize);
    // The divisor scales a 64-bit total into the int32 of the progress value: 3000000000 bytes
    // with a divisor of 1024 report 2929687. Falling back to 1 prevents a division by zero.
    const int32 divisor = progress && progress->getDivisor() > 0 ? progress->getDivisor() : 1;
    int64 total = 0;
    for (;;)
    {
        // A failing read ends the copy as a failure: an entry cut short is never stored.
        const int64 count = reader.read(buffer.data(), kCopyBufferSize);
        // Leaving early still destroys the coding stream, whose destructor finishes the coder, so
        // the destination may hold coded bytes after a false return and the caller has to discard
        // them.
        if (count < 0) return false;
        if (coded->writeRaw(buffer.data(), int32(count)) != count) return false;
        if (progress)
        {
            total += count;
            progress->setValue(int32(total / divisor));
            if (progress->isCanceled()) return false;
        }
        if (count == 0) break;
    }
    return coded->endCompress();
}

bool FCompressionStream::decompress(IBStream* source, IBStream* destination, FCompressionEngine* engine,
                                    ProgressHook* progress, int32 bufferSize)
{
    if (!source || !destination) return false;
    auto plain = owned(new FCompressionStream(source, engine));
    // The plain size is not known here, so the loop below relies on a read of 0 to mark the end.
    if (!plain->beginDecompress(-1)) return false;

    const int32 size = bufferSize < 1 ? kCopyBufferSize : bufferSize;
    std::vector<uint8> buffer(static_cast<size_t>(size));
    const int32 divisor = progress && progress->getDivisor() > 0 ? progress->getDivisor() : 1;
    int64 total = 0;
    for (;;)
    {
        const int64 count = plain->readRaw(buffer.data(), size);
        if (count < 0) return false;
        if (count == 0) return true;
        int32 written = 0;
        // A failed write counts as 0 bytes, and since count is positive here, the next line treats
        // it like a short write.
        if (destination->write(buffer.data(), int32(count), &written) != kResultOk) written = 0;
        if (written != count) return false;
        if (progress)
        {
            total += written;
            progress->setValue(int32(total / divisor));
            if (progress->isCanceled()) return false;
        }
    }
}

float FCompressionStream::estimateRatio(IBStream* source, FCompressionEngine* engine, float level)
{
    if (!source) return 1.0f;
    auto counter = owned(new FStreamCounter);
    auto coded = owned(new FCompressionStream(counter.get(), engine));
    if (!coded->beginCompress(level)) return 1.0f;

    SourceReader reader(source);
    std::vector<uint8> buffer(kRatioSample);
    int64 taken = 0;
    // After a short read the next one may again take a full sample, so taken can exceed
    // kRatioSample; the ratio divides by what was really taken.
    while (taken < kRatioSample)
    {
        const int64 count = reader.read(buffer.data(), kRatioSample);
        if (count <= 0) break;
        const int64 written = coded->writeRaw(buffer.data(), int32(count));
        taken += written;
        if (written != count) break;
    }
    // The coder has to finish before the counter is read, as it may hold back bytes until then.
    // 1000 bytes coded into 400 give 0.4, while failure or an empty source gives 1.0, meaning no
    // gain.
    if (!coded->endCompress() || taken == 0) return 1.0f;
    return float(double(counter->tell()) / double(taken));
}

IBStream* FCompressionStream::decodeToMemory(IBStream* stream)
{
    auto* decoding = castToObject<FCompressionStream>(stream);
    if (!decoding)
    {
        // A stream that is not coded is returned itself with an added reference, so the caller
        // releases the result the same way in either case.
        if (stream) stream->addRef();
        return stream;
    }
    auto memory = owned(new FMemoryStream);
    const int64 size = decoding->plainSize;
    if (size > 0)
    {
        memory->setSize(size);
        if (!memory->isValid() || memory->getSize() != size) return nullptr;
        int64 done = 0;
        // Decoding starts where the stream stands, so bytes read from it earlier are missing from
        // the copy.
        while (done < size)
        {
            const int32 step = int32(std::min<int64>(size - done, kCopyBufferSize));
            const int64 count = decoding->readRaw(memory->getData() + done, step);
            if (count < 0) return nullptr;
            if (count == 0) break;
            done += count;
        }
        // Data that ends before the announced size is accepted, and the memory is cut to what
        // arrived.
        memory->setSize(done);
    }
    memory->rewind();
    return static_cast<IBStream*>(memory.take());
}

bool FCompressionStream::hasEngineClassId(FCompressionEngine* engine, const FUID& classId)
{
    if (!engine) return false;
    FUID id;
    // An engine without an id leaves this one at its default value, which is then what gets
    // compared.
    engine->getClassId(id);
    return id == classId;
}

// The scoped decoder

ScopedDecoder::ScopedDecoder(IBStream* source) : source(source)
{
    auto* decoding = castToObject<FCompressionStream>(source);
    // With no coded stream or no known plain size nothing is decoded, and stream() passes the
    // source through.
    if (!decoding || decoding->getPlainSize() <= 0) return;
    const int64 size = decoding->getPlainSize();
    if (size > int64(INT32_MAX))
    {
        failed = true;
        return;
    }
    plain = new CmBuffer(uint32(size));
    int64 done = 0;
    // A buffer that did not get its full size is never written to; the check after the loop turns
    // that into a failure.
    while (done < size && plain->getSize() == size)
    {
        const int32 step = int32(std::min<int64>(size - done, FCompressionStream::kCopyBufferSize));
        const int64 count = decoding->readRaw(plain->bytes() + done, step);
        if (count < 0) failed = true;
        if (count <= 0) break;
        done += count;
    }
    if (plain->getSize() != size) failed = true;
    // The view covers just the bytes that arrived, which may be fewer than announced. It is built
    // on the buffer's memory, so the destructor releases the view before the buffer.
    if (!failed) view = new FMemoryStream(plain->bytes(), done);
}

ScopedDecoder::~ScopedDecoder()
{
    if (view) view->release();
    if (plain) plain->release();
}

// No reference is added, so a decoded view must not be used after this object is gone unless the
// caller keeps both it and its buffer alive.
IBStream* ScopedDecoder::stream() const
{
    if (failed) return nullptr;
    return view ? static_cast<IBStream*>(view) : source;
}

} // namespace Quelmarsh
