#pragma once

#include "base/ftypes.h"
#include "client/rpc/valuetexts.h"
#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/ianyvalue.h"

namespace Quelmarsh
{
class IBStream;
}

namespace Quelmarsh::RPC
{

struct Call;

// The two RPC messages. Every field is a 32-bit little-endian length and that many
// bytes; values travel as their text forms (ValueTexts).
//   request: id (int32 text), kind (int32 text), method name, each argument's text
//   answer:  id (int32 text), the result's text, the publish text
namespace Wire
{

// Appends one field.
void appendField(Core::String& message, Core::StringView bytes);

// Appends the value's int32 text as one field; false when there is no int32 text form.
bool appendInt32(const ValueTexts& texts, Core::String& message, int32 value);
// Everything of a request after its id; false when an argument has no text form.
bool writeRequestBody(const ValueTexts& texts, int32 kind, const Call& call, Core::String& body);
// The whole request message.
bool writeRequest(const ValueTexts& texts, uint32 id, int32 kind, const Call& call, Core::String& message);
// The answer's message; a null result (a void method) is the empty text.
bool writeAnswer(const ValueTexts& texts, uint32 id, const RTK::IAnyValue* result,
                 Core::StringView publishText, Core::String& message);

// Writes the bytes to the stream; false when it takes fewer.
bool writeBytes(IBStream& stream, Core::StringView bytes);

// Reads the fields of a received message one after the other.
class FieldReader
{
public:
    explicit FieldReader(IBStream& stream) : stream(stream) {}
    // False at the end of the message or when the field is cut short; the field then
    // holds what was there.
    bool next(Core::String& field);
    bool nextInt32(const ValueTexts& texts, int32& value);

private:
    IBStream& stream;
};

} // namespace Wire
} // namespace Quelmarsh::RPC
