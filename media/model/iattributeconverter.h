#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FVariant;
class IHostClasses;
class String;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// The conversion of one kind of attribute between UTF-8 text and a value. Converters
// keep no state that changes after they are set up, so any thread may use one.
class IAttributeConverter
{
public:
    virtual ~IAttributeConverter() = default;

    // Reads length bytes of UTF-8 text; false, with the value unchanged, when they do not read.
    virtual bool fromText(const char8* text, int32 length, FVariant& value) const = 0;
    // Writes the display text of a value as 8-bit UTF-8; false, writing nothing, when it has none.
    virtual bool toText(const FVariant& value, String& text) const = 0;
    // The factory of the objects a converter makes; only the signature converter has one.
    virtual void setObjectFactory(IHostClasses* /*factory*/) {}
};

} // namespace Quelmarsh::QmMedia
