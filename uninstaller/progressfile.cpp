/*
 * Reads the newest usable percentage out of a progress report and formats percentages for the log.
 * The text is searched from its end, so later lines win and unusable ones give way to earlier
 * ones.
 */
#include "uninstaller/progressfile.h"

#include <charconv>
#include <cmath>

namespace Quelmarsh::Wendrake
{

namespace
{

std::optional<double> percentageOfLine(Core::StringView line)
{
    // "+42% done" gives "+42" here, and the sign is dropped below to leave "42".
    Core::StringView number = line.substr(0, line.find('%'));
    // from_chars reads a minus sign but no plus sign.
    if (number.starts_with('+') && number.size() > 1 && number[1] != '-' && number[1] != '+')
        number.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A NaN would end the polling without ever showing the done controls.
    if (error != std::errc() || end != number.data() + number.size() || std::isnan(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> lastPercentage(Core::StringView text)
{
    // For "10%\n20%\n" the first pass finds an empty line after the last feed, and the second
    // returns 20.
    while (!text.empty())
    {
        const std::size_t feed = text.rfind('\n');
        const Core::StringView line = feed == Core::StringView::npos ? text : text.substr(feed + 1);
        if (!line.empty())
            if (std::optional<double> value = percentageOfLine(line)) return value;
        text = feed == Core::StringView::npos ? Core::StringView() : text.substr(0, feed);
    }
    return std::nullopt;
}

Core::String percentageText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Core::String(buffer, result.ptr);
}

} // namespace Quelmarsh::Wendrake
