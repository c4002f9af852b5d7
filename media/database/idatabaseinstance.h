#pragma once

#include "base/funknown.h"

namespace Quelmarsh::QmMedia::MediaService
{

// One open media database as observers and other components hold it: only the
// reference-counting operations, so a holder keeps the database alive without
// reaching into it.
class IDatabaseInstance : public FUnknown
{
public:
    static constexpr FUID iid{0x39D544D0, 0x056B4414, 0xA1929A9C, 0x2BFBFE27};

protected:
    ~IDatabaseInstance() = default;
};

} // namespace Quelmarsh::QmMedia::MediaService
