#pragma once

#include "cm/cmstring.h"

namespace Quelmarsh
{

// A kept log line: its text and the host time stamp it was logged with. Its type
// test names only itself and the roots "CmObject" and "FObject", not "CmString".
class CmTimeStampString : public CmString
{
public:
    QM_DECLARE_CM_CLASS(CmTimeStampString, CmObject)

    CmTimeStampString() = default;
    CmTimeStampString(const char8* text, int64 timestamp) : CmString(text), timestamp(timestamp) {}

    CmTimeStampString* clone() const override;

    int64 getTimeStamp() const { return timestamp; }
    void setTimeStamp(int64 value) { timestamp = value; }

private:
    int64 timestamp = 0;
};

} // namespace Quelmarsh
