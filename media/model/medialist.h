#pragma once

#include "media/model/imedium.h"
#include "media/model/listadapter.h"

namespace Quelmarsh::QmMedia
{

// Two media are equal when the paths of their files are ("FilePath", compared as
// paths sort); media without a file path only equal themselves.
bool sameMediumFile(IMedium* a, IMedium* b);

template <>
struct ListItemEquality<IMedium>
{
    static bool equal(IMedium* a, IMedium* b) { return sameMediumFile(a, b); }
};

template <>
struct ListInterfaceId<IMedium>
{
    static constexpr FUID value{0xF754A462, 0x39EF4006, 0x9C6B2D69, 0x1B982C50};
};

} // namespace Quelmarsh::QmMedia
