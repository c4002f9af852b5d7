#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// A ring of fixed-size records for one producer thread and one consumer thread. The
// record size is the size asked for in the first getWriteBlock; every record of the
// ring has it. A record is written whole or not at all.
class IHighPerformanceRingBuffer : public FUnknown
{
public:
    static constexpr FUID iid{0x7D902251, 0xBCBD4431, 0xA60BF785, 0x69D09F32};

    // Producer: the record block to fill, or null when a record of this size does
    // not fit the ring's record size.
    virtual void* getWriteBlock(uint32 size) = 0;
    // Producer: puts the filled block into the ring; true when the whole record went
    // in (the size given is the length used of it).
    virtual bool commitWrite(int32 size) = 0;
    // Consumer: the next whole record (size set to the record size) or null.
    virtual const void* readRecord(uint32& size) = 0;
    // Consumer: whether count equals the byte count of the last read.
    virtual bool checkRead(int32 count) = 0;
    virtual int32 getFreeSpace() = 0;
    // Consumer: drops every record not read yet.
    virtual void reset() = 0;

protected:
    ~IHighPerformanceRingBuffer() = default;
};

// A producer's handle on the high-performance logger: leaves time-stamped records in
// a ring of its own, without a lock, formatting or (after the first) allocation.
class ITimeStamper : public FUnknown
{
public:
    static constexpr FUID iid{0x73D27821, 0xB16540BD, 0x886C6B1E, 0xE539AB0B};

    // A record holding only the current host time; true when it went in whole.
    virtual bool stamp() = 0;
    // The current host time and the text with its NUL (null: no text); false also
    // when the record is longer than the ring's record size.
    virtual bool stampText(const char8* text) = 0;
    virtual IHighPerformanceRingBuffer* getRingBuffer() = 0;
    virtual const char8* getName() = 0;
    // Levels 2 to 31 put level - 1 ">" and a tab before the stamper's lines.
    virtual void setIndent(int32 level) = 0;
    virtual int32 getIndent() = 0;

protected:
    ~ITimeStamper() = default;
};

} // namespace Quelmarsh
