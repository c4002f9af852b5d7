/*
 * Registers the attribute class and compares names byte by byte: null matches no name, and an
 * empty name matches only empty text.
 */
#include "framework/streams/xml/fxmlattribute.h"

#include <cstring>

namespace Quelmarsh
{

MetaClass FXmlAttribute::metaClassRecord("FXmlAttribute", &createCmObject<FXmlAttribute>, nullptr,
                                         &CmObject::metaClassRecord);

bool FXmlAttribute::equalsName(const char8* text)
{
    if (!text) return false;
    if (name.isEmpty()) return *text == 0;
    return std::strcmp(name.text8(), text) == 0;
}

} // namespace Quelmarsh
