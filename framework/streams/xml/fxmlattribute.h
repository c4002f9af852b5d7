#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

// One attribute of a tag as the framework's XML reader found it: name and value in
// 8-bit text as read (the value becomes UTF-16 only when the reader is asked to
// widen decoded bytes). The writer builds its tags from them too.
class FXmlAttribute : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FXmlAttribute, CmObject)

    FXmlAttribute() = default;
    FXmlAttribute(const String& name, const String& value) : name(name), value(value) {}

    FXmlAttribute* clone() const override { return new FXmlAttribute(name, value); }
    // True when the name is exactly the text.
    bool equalsName(const char8* text);

    String name;
    String value;
};

} // namespace Quelmarsh
