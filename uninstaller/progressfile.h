#pragma once

#include "core/string.h"
#include "core/stringview.h"

#include <optional>

namespace Quelmarsh::Wendrake
{

// The removal script's progress report in the home folder.
inline constexpr Core::StringView kProgressFileName = ".progressfile.qlmh";

// The percentage of the last line that holds one: the text before the line's first
// "%" (the whole line without one) read as a real number in the C form, optional sign
// and exponent, nothing else around it. Empty lines and lines that are no number
// (half-written ones, "80 %", "NaN") are passed over; nothing when no line is left.
std::optional<double> lastPercentage(Core::StringView text);

// A percentage as the log writes it: the shortest form that reads back the same.
Core::String percentageText(double value);

} // namespace Quelmarsh::Wendrake
