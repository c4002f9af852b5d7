#pragma once

#include "media/model/encodedstring.h"

#include <vector>

namespace Quelmarsh::QmMedia
{
class IUserAttribute;
}

namespace Quelmarsh
{

// The description of a user attribute as the server announces it to its clients.
struct UserAttributeData
{
    // Bits of marks.
    static constexpr int64 kRemovedMark = 0x1;
    static constexpr int64 kSecondMark = 0x2;

    Zentrome::EncodedString id;
    Zentrome::EncodedString displayName; // UTF-8
    Zentrome::EncodedString metaInfo;    // the server leaves it empty
    int32 type = -1;
    int16 precision = 0;
    int64 marks = 0;

    // Id, display name in UTF-8, kind, precision and the two marks of the attribute.
    static UserAttributeData fromUserAttribute(QmMedia::IUserAttribute& attribute);

    friend bool operator==(const UserAttributeData&, const UserAttributeData&) = default;
};

} // namespace Quelmarsh
