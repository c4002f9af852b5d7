/*
 * Registers the time-stamped string class with its creator and clones a line by copying its text,
 * then its stamp.
 */
#include "framework/services/cmtimestampstring.h"

namespace Quelmarsh
{

MetaClass CmTimeStampString::metaClassRecord("CmTimeStampString", &createCmObject<CmTimeStampString>, nullptr,
                                             &CmObject::metaClassRecord);

CmTimeStampString* CmTimeStampString::clone() const
{
    auto* copy = new CmTimeStampString;
    copy->assign(*this);
    copy->timestamp = timestamp;
    return copy;
}

} // namespace Quelmarsh
