#pragma once

#include "base/iptr.h"
#include "framework/streams/compression/fcompressionengine.h"
#include "framework/streams/fstream.h"

#include <memory>

namespace Quelmarsh
{

class CmBuffer;
class FComponentRegistry;
class FMemoryStream;
class ProgressHook;

// A stream through which plain bytes are written coded to an inner stream, or read
// decoded from one, by an engine's coders. It is for one direction: after
// beginCompress it only writes, after beginDecompress it only reads. The coded bytes
// are exactly the coder's: no header, length or trailer is added, so the plain size
// lives with whoever stores the coded bytes. The coded data is complete once
// endCompress ran or the stream is gone.
//
// Decoding cannot seek: a seek forward decodes and drops bytes, a seek backward
// starts decoding again at offset 0 of the inner stream, where the coded data must
// therefore begin. A failed read answers negative and leaves the position.
class FCompressionStream : public FStream, public ISizeableStream
{
public:
    QM_DECLARE_CLASS(FCompressionStream, FStream)

    // Without an engine the default engine. References are taken on both.
    FCompressionStream(IBStream* inner, FCompressionEngine* engine);
    // The engine the process's component registry makes for the class id (this
    // stream as its outer object); none when that is no compression engine.
    FCompressionStream(IBStream* inner, const FUID& engineClassId);
    // Completes coded data that endCompress did not, then ends decoding.
    ~FCompressionStream() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FStream::addRef(); }
    uint32 release() override { return FStream::release(); }

    // A stream on the same inner stream and engine, with no coder of its own yet.
    FCompressionStream* clone() const override;
    bool rewind() override;
    void flush() override;

    bool beginCompress(float level);
    // Finishes the compressor; true when the coded data is complete.
    bool endCompress();
    bool beginDecompress(int64 plainSize);

    // 0 when the bytes could not be coded and written.
    int64 writeRaw(const void* buffer, int32 size) override;
    int64 readRaw(void* buffer, int32 size) override;
    int64 seek(int64 offset, int32 mode) override;
    int64 tell() override { return position; }
    using FStream::seek;
    using FStream::tell;

    // The plain size while decoding with an engine; 4 otherwise.
    tresult getStreamSize(int64& size) override;
    tresult setStreamSize(int64 size) override;

    FCompressionEngine* getEngine() const { return engine.get(); }
    int64 getPlainSize() const { return plainSize; }

    // The first component of the category "Compression Engine" that is an engine
    // allowed as default, with one reference for the caller; null when none is.
    static FCompressionEngine* defaultEngine();
    // The same among the components of the given registry.
    static FCompressionEngine* defaultEngine(FComponentRegistry* registry);
    // Codes the source into the destination; true when every byte was read, coded
    // and written and the coded data completed. The progress hook is told the bytes
    // read (divided by its divisor) and may cancel.
    static bool compress(IBStream* source, IBStream* destination, FCompressionEngine* engine,
                         ProgressHook* progress, float level);
    // Decodes the coded source into the destination; false for corrupt or cut data.
    static bool decompress(IBStream* source, IBStream* destination, FCompressionEngine* engine,
                           ProgressHook* progress, int32 bufferSize);
    // Coded size ÷ plain size of the source's first kRatioSample bytes; 1 when
    // nothing could be coded. The source's position moves.
    static float estimateRatio(IBStream* source, FCompressionEngine* engine, float level);
    // A decoding stream read whole into a memory stream (plain size bytes); any other
    // stream itself. A new reference either way; null when the decoding failed.
    static IBStream* decodeToMemory(IBStream* stream);
    static bool hasEngineClassId(FCompressionEngine* engine, const FUID& classId);

    static constexpr int32 kCopyBufferSize = 65536;
    static constexpr int32 kRatioSample = 8192;

private:
    IPtr<IBStream> inner;
    IPtr<FCompressionEngine> engine;
    std::unique_ptr<ICompressor> compressor;
    std::unique_ptr<IDecompressor> decompressor;
    int64 plainSize = -1;
    int64 position = 0;
};

// Decodes a decoding stream whose plain size is known into memory for as long as it
// lives; stream() then gives a memory view on the plain bytes. Any other stream is
// left alone and given back; a failed decoding gives null.
class ScopedDecoder
{
public:
    explicit ScopedDecoder(IBStream* source);
    ~ScopedDecoder();
    ScopedDecoder(const ScopedDecoder&) = delete;
    ScopedDecoder& operator=(const ScopedDecoder&) = delete;

    IBStream* stream() const;

private:
    IBStream* source;
    CmBuffer* plain = nullptr;
    FMemoryStream* view = nullptr;
    bool failed = false;
};

} // namespace Quelmarsh
