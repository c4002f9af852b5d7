#pragma once

#include "framework/streams/fmemorystream.h"
#include "media/model/classidentity.h"
#include "media/model/iattributes.h"

namespace Quelmarsh::MediaIO::MediumSerializer
{

// The memory stream that carries a packed row or packed values as an object value of
// an attribute set. As a streamable object it is its size (4 raw bytes) and that many
// bytes. It starts empty, owning its block, and is never made by class name.
class MemoryStream : public FMemoryStream, public QmMedia::IStreamable
{
public:
    QM_DECLARE_NAMED_CM_CLASS(MemoryStream, "MemoryStream", FMemoryStream)

    MemoryStream() = default;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FMemoryStream::addRef(); }
    uint32 release() override { return FMemoryStream::release(); }

    using FMemoryStream::read;
    using FMemoryStream::write;
    // The size of the content, then the content; 1 when the stream takes less.
    tresult write(IBStream* stream) override;
    // Takes a size and that many bytes as the new content, keeping the position (inside
    // the new content). A short read or a negative size answers 1 and changes nothing;
    // the bytes are taken in bounded steps as they arrive.
    tresult read(IBStream* stream) override;

private:
    ~MemoryStream() override = default;
};

} // namespace Quelmarsh::MediaIO::MediumSerializer
