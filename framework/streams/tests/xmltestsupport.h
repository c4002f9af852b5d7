#pragma once

#include "base/onetimeprocedure.h"
#include "framework/streams/tests/bytevectorstream.h"

#include <string>
#include <vector>

namespace Quelmarsh::Testing
{

// The XML module's start-up procedure (file type, escape table) runs once per test
// binary, as the application's start-up would run it.
inline void runXmlStartup()
{
    static const bool ran = OneTimeProcedure::runInit(0);
    (void)ran;
}

inline std::vector<uint8> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

inline std::string textOf(const std::vector<uint8>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// A counted stream that is only an IBStream: no framework object behind it.
class ForeignStream : public IBStream
{
public:
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == FUnknown::iid || interfaceId == IBStream::iid)
        {
            addRef();
            *object = static_cast<IBStream*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override { return uint32(--references); }

    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        return inner.read(buffer, numBytes, numBytesRead);
    }
    tresult write(const void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        return inner.write(buffer, numBytes, numBytesWritten);
    }
    tresult seek(int64 position, int32 mode, int64* result) override
    {
        return inner.seek(position, mode, result);
    }
    tresult tell(int64* position) override { return inner.tell(position); }

    // The test owns the object; the count shows what the code under test holds.
    int32 references = 1;
    ByteVectorStream inner;
};

} // namespace Quelmarsh::Testing
