#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class IBStream;

// Reads and writes typed values over a byte stream in a chosen byte order: 0 passes
// values unchanged (little-endian on this processor), any other value reverses the
// bytes of every multi-byte value on the way out and in. A short read answers false
// and leaves a defined target: 0, false or a terminated text.
class FStreamer
{
public:
    static constexpr int16 kLittleEndian = 0;
    static constexpr int16 kBigEndian = 1;

    // Texts of readStr8 longer than this are refused.
    static constexpr int32 kMaxStr8Length = 262144;

    explicit FStreamer(int16 byteOrder = kLittleEndian) : byteOrder(byteOrder) {}
    virtual ~FStreamer() = default;

    virtual int64 readRaw(void* buffer, int32 size) = 0;
    virtual int64 writeRaw(const void* buffer, int32 size) = 0;
    // Mode 0 from the start, 1 from the current position, 2 from the end; -1 on failure.
    virtual int64 seek(int64 position, int32 mode) = 0;
    virtual int64 tell() = 0;

    int16 getByteOrder() const { return byteOrder; }
    void setByteOrder(int16 order) { byteOrder = order; }

    bool writeChar8(char8 c);
    bool readChar8(char8& c);
    bool writeUChar8(uint8 c);
    bool readUChar8(uint8& c);
    bool writeInt8(int8 value);
    bool readInt8(int8& value);
    bool writeInt8u(uint8 value);
    bool readInt8u(uint8& value);

    bool writeChar16(char16 c);
    bool readChar16(char16& c);
    bool writeInt16(int16 value);
    bool readInt16(int16& value);
    bool writeInt16u(uint16 value);
    bool readInt16u(uint16& value);
    bool writeInt32(int32 value);
    bool readInt32(int32& value);
    bool writeInt32u(uint32 value);
    bool readInt32u(uint32& value);
    bool writeInt64(int64 value);
    bool readInt64(int64& value);
    bool writeInt64u(uint64 value);
    bool readInt64u(uint64& value);
    bool writeFloat(float value);
    bool readFloat(float& value);
    bool writeDouble(double value);
    bool readDouble(double& value);
    // Two bytes: 0 or 1 as a 16-bit integer.
    bool writeBool(bool value);
    bool readBool(bool& value);

    // Element by element; a write stops at the first element not written whole, a
    // read sets the first element it cannot read whole to 0 and stops there.
    bool writeInt16Array(const int16* values, int32 count);
    bool readInt16Array(int16* values, int32 count);
    bool writeInt16uArray(const uint16* values, int32 count);
    bool readInt16uArray(uint16* values, int32 count);
    bool writeInt32Array(const int32* values, int32 count);
    bool readInt32Array(int32* values, int32 count);
    bool writeInt32uArray(const uint32* values, int32 count);
    bool readInt32uArray(uint32* values, int32 count);
    bool writeInt64Array(const int64* values, int32 count);
    bool readInt64Array(int64* values, int32 count);
    bool writeInt64uArray(const uint64* values, int32 count);
    bool readInt64uArray(uint64* values, int32 count);
    bool writeFloatArray(const float* values, int32 count);
    bool readFloatArray(float* values, int32 count);
    bool writeDoubleArray(const double* values, int32 count);
    bool readDoubleArray(double* values, int32 count);

    // The bytes of the text, with its NUL when asked; answers the bytes written.
    int32 writeString8(const char8* text, bool terminate = false);
    // One line: up to a NUL or a line feed (dropped, with a carriage return before
    // it). At most size - 1 characters and a NUL; answers the characters.
    int32 readString8(char8* buffer, int32 size);
    // ASCII text as 8-bit text, other text as UTF-8 behind the mark EF BB BF; with a NUL.
    bool writeStringUtf8(const char16* text);
    // Reads that form into at most size units with a terminator; answers the length.
    int32 readStringUtf8(char16* buffer, int32 size);

    // A 32-bit length (text and NUL, or 0 for a null text), then the text and its NUL.
    bool writeStr8(const char8* text);
    static int32 getStr8Size(const char8* text);
    // A C-heap text the caller frees, or null.
    char8* readStr8();

    bool skip(uint32 bytes);
    bool pad(uint32 bytes);

protected:
    int16 byteOrder;

private:
    template <class T>
    bool writeValue(T value);
    template <class T>
    bool readValue(T& value);
    template <class T>
    bool writeArray(const T* values, int32 count);
    template <class T>
    bool readArray(T* values, int32 count);
    bool writeConverted(const char16* text, uint32 codePage);
};

// A streamer over an IBStream; the caller keeps the stream alive.
class IBStreamer : public FStreamer
{
public:
    explicit IBStreamer(IBStream* stream, int16 byteOrder = kLittleEndian)
        : FStreamer(byteOrder), stream(stream)
    {
    }

    int64 readRaw(void* buffer, int32 size) override;
    int64 writeRaw(const void* buffer, int32 size) override;
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override;

    IBStream* getStream() const { return stream; }

private:
    IBStream* stream;
};

// A section preceded by its 32-bit size: written by beginWrite/endWrite, read by
// beginRead/endRead, after which the reader stands behind the section.
class StreamSizeBlock
{
public:
    explicit StreamSizeBlock(FStreamer& streamer) : streamer(streamer) {}

    void beginWrite();
    // Writes the section's size in front of it and answers it.
    int32 endWrite();
    int32 beginRead();
    void endRead();

private:
    FStreamer& streamer;
    int64 position = -1;
};

} // namespace Quelmarsh
