#include "framework/streams/xml/fxmlattribute.h"

namespace Quelmarsh
{

MetaClass FXmlAttribute::metaClassRecord("FXmlAttribute", &createCmObject<FXmlAttribute>, nullptr,
                                         &CmObject::metaClassRecord);

} // namespace Quelmarsh
