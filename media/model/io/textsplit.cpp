/*
 * Splits text at single delimiter characters and trims blanks from its ends.
 */
#include "media/model/io/textsplit.h"

namespace Quelmarsh::MediaIO
{

std::vector<std::string> splitText(std::string_view text, std::string_view delimiters, bool skipEmpty)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true)
    {
        // Each character of the set separates on its own: "a,;b" split at ",;" gives "a", "" and
        // "b", or just "a" and "b" with skipEmpty.
        const size_t end = text.find_first_of(delimiters, start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!piece.empty() || !skipEmpty) pieces.emplace_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

std::string trimText(std::string_view text)
{
    constexpr std::string_view blanks = " \n\r\t";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // For "  ab " the first is 2 and the last 3, so 2 characters remain.
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

} // namespace Quelmarsh::MediaIO
