#pragma once

#include "framework/services/ipluginfactory.h"

namespace Quelmarsh
{

// The records a module hands its factory, filled the one way: zero first, then each
// text cut to its field's size less one; a null text leaves the field empty.

FactoryInfo makeFactoryInfo(const char8* vendor, const char8* url, const char8* email, int32 flags);

ClassInfo makeClassInfo(const FUID& classId, int32 cardinality, const char8* category, const char8* name);

ClassInfo2 makeClassInfo2(const FUID& classId, int32 cardinality, const char8* category, const char8* name,
                          uint32 classFlags = 0, const char8* subCategories = nullptr,
                          const char8* vendor = nullptr, const char8* version = nullptr,
                          const char8* sdkVersion = nullptr);

// The UTF-16 form of a class record: each 8-bit character becomes one unit (the
// module texts are plain ASCII), names and versions cut to 63 units.
ClassInfoUnicode widenClassInfo(const ClassInfo2& info);

} // namespace Quelmarsh
