#pragma once

#include "framework/streams/ibstream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Quelmarsh::Testing
{

// A byte stream over a vector with the framework streams' result rules: a read or
// write that moves too little answers kResultFalse and leaves the out count alone.
// Writes beyond `limit` bytes fail, to show what callers do with a full stream.
class VectorStream : public IBStream
{
public:
    VectorStream() = default;
    explicit VectorStream(std::vector<uint8> bytes) : bytes(std::move(bytes)) {}

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == FUnknown::iid || interfaceId == IBStream::iid)
        {
            *object = static_cast<IBStream*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        int64 available = std::max<int64>(0, int64(bytes.size()) - position);
        int32 count = int32(std::min<int64>(available, std::max(numBytes, 0)));
        if (count < 1) return kResultFalse;
        std::memcpy(buffer, bytes.data() + position, size_t(count));
        position += count;
        if (numBytesRead) *numBytesRead = count;
        return kResultOk;
    }

    tresult write(const void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0 || size_t(position + numBytes) > limit) return kResultFalse;
        if (position + numBytes > int64(bytes.size())) bytes.resize(size_t(position + numBytes));
        std::memcpy(bytes.data() + position, buffer, size_t(numBytes));
        position += numBytes;
        if (numBytesWritten) *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult seek(int64 to, int32 mode, int64* result) override
    {
        int64 base = mode == kSeekCur ? position : mode == kSeekEnd ? int64(bytes.size()) : 0;
        int64 target = base + to;
        if (result) *result = target;
        if (target < 0) return kResultFalse;
        position = target;
        return kResultOk;
    }

    tresult tell(int64* at) override
    {
        if (!at) return kInvalidArgument;
        *at = position;
        return kResultOk;
    }

    std::vector<uint8> bytes;
    int64 position = 0;
    size_t limit = size_t(-1);
};

} // namespace Quelmarsh::Testing
