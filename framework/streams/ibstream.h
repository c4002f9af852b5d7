#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// The byte-stream interface of the framework's streams and the memory streams.
// Result codes: kResultOk, kResultFalse (nothing or too little moved), kInvalidArgument.
class IBStream : public FUnknown
{
public:
    static constexpr FUID iid = InterfaceIds::kBStream;

    enum SeekMode : int32
    {
        kSeekSet = 0,
        kSeekCur = 1,
        kSeekEnd = 2,
    };

    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;
    virtual tresult write(const void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;
    virtual tresult seek(int64 position, int32 mode, int64* result = nullptr) = 0;
    virtual tresult tell(int64* position) = 0;

protected:
    ~IBStream() = default;
};

// A byte stream whose size can be asked and set.
class ISizeableStream : public FUnknown
{
public:
    static constexpr FUID iid = InterfaceIds::kSizeableStream;

    virtual tresult getStreamSize(int64& size) = 0;
    virtual tresult setStreamSize(int64 size) = 0;

protected:
    ~ISizeableStream() = default;
};

} // namespace Quelmarsh
