/*
 * Fixes the integer widths, character types and result codes that the other files share.
 */
#pragma once

#include <cstdint>

namespace Quelmarsh
{

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using char8 = char;
using char16 = char16_t;

// Result codes of interface operations.
using tresult = int32;
constexpr tresult kResultOk = 0;
// Equal to kResultOk, so comparing with either constant accepts both; kResultFalse is a different,
// non-zero code.
constexpr tresult kResultTrue = kResultOk;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNoInterface = -1;

} // namespace Quelmarsh
