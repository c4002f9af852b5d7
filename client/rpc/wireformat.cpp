/*
 * Builds and takes apart the length-prefixed messages of RPC. The writers collect fields in a
 * string, which writeBytes then puts on a stream; FieldReader takes fields off a stream in the
 * same order. Fields carry no names or types, so both sides must agree on their order. A failing
 * writer may leave a partial message behind, so its output counts only when it answers true.
 */
#include "client/rpc/wireformat.h"

#include "client/rpc/call.h"
#include "framework/streams/ibstream.h"

#include <limits>

namespace Quelmarsh::RPC::Wire
{

void appendField(Core::String& message, Core::StringView bytes)
{
    const auto length = uint32(bytes.size());
    // Lowest byte first: length 300 is 0x12C and becomes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        message.push_back(char((length >> shift) & 0xFF));
    message.append(bytes);
}

bool appendInt32(const ValueTexts& texts, Core::String& message, int32 value)
{
    Core::String text;
    if (!texts.writeInt32(value, text)) return false;
    appendField(message, text);
    return true;
}

namespace
{

// A null value becomes an empty field rather than none, so the fields after it keep their place.
bool appendValue(const ValueTexts& texts, Core::String& message, const RTK::IAnyValue* value)
{
    Core::String text;
    if (value && !texts.write(*value, text)) return false;
    appendField(message, text);
    return true;
}

} // namespace

bool writeRequestBody(const ValueTexts& texts, int32 kind, const Call& call, Core::String& body)
{
    body.clear();
    if (!call.method || !call.values || !appendInt32(texts, body, kind)) return false;
    appendField(body, call.method->name());
    RTK::ParameterValues& values = *call.values;
    // Starts at 1: the value at position 0 is not sent.
    for (uint32 position = 1; position < values.count(); ++position)
    {
        const RTK::IAnyValue* argument = values.valueAt(position);
        if (!argument || !appendValue(texts, body, argument)) return false;
    }
    return true;
}

bool writeRequest(const ValueTexts& texts, uint32 id, int32 kind, const Call& call, Core::String& message)
{
    message.clear();
    // The body is built apart because writeRequestBody clears its output, which would wipe out the
    // id.
    Core::String body;
    if (!appendInt32(texts, message, int32(id)) || !writeRequestBody(texts, kind, call, body)) return false;
    message += body;
    return true;
}

bool writeAnswer(const ValueTexts& texts, uint32 id, const RTK::IAnyValue* result,
                 Core::StringView publishText, Core::String& message)
{
    message.clear();
    if (!appendInt32(texts, message, int32(id)) || !appendValue(texts, message, result)) return false;
    appendField(message, publishText);
    return true;
}

bool writeBytes(IBStream& stream, Core::StringView bytes)
{
    // The stream counts in int32, so a larger size could not be passed on whole.
    if (bytes.size() > std::size_t(std::numeric_limits<int32>::max())) return false;
    int32 written = 0;
    return stream.write(bytes.data(), int32(bytes.size()), &written) == kResultOk &&
           written == int32(bytes.size());
}

bool FieldReader::next(Core::String& field)
{
    field.clear();
    unsigned char prefix[4];
    int32 got = 0;
    if (stream.read(prefix, 4, &got) != kResultOk || got != 4) return false;
    // Puts the bytes together again: 2C 01 00 00 gives 44 + 256 = 300. They are unsigned so that
    // values from 0x80 up do not turn negative.
    const uint32 length =
        uint32(prefix[0]) | uint32(prefix[1]) << 8 | uint32(prefix[2]) << 16 | uint32(prefix[3]) << 24;
    if (length == 0) return true;
    // The length comes from outside: read in bounded steps, so that a wrong length
    // costs no more memory than the message really holds.
    uint32 left = length;
    char chunk[4096];
    while (left > 0)
    {
        // A field of 5000 bytes is read as 4096 and then 904.
        const uint32 want = left < sizeof(chunk) ? left : uint32(sizeof(chunk));
        got = 0;
        if (stream.read(chunk, int32(want), &got) != kResultOk || got <= 0) return false;
        field.append(chunk, std::size_t(got));
        left -= uint32(got);
        // A read that brings less than asked counts as the end of the message; the bytes it
        // brought are already in the field.
        if (uint32(got) < want) return false;
    }
    return true;
}

// Also false when the field is whole but its text is empty or no int32; the field is used up all
// the same.
bool FieldReader::nextInt32(const ValueTexts& texts, int32& value)
{
    Core::String text;
    return next(text) && texts.readInt32(text, value);
}

} // namespace Quelmarsh::RPC::Wire
