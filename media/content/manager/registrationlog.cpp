/*
 * Builds one log entry for a content registration and hands it to a log writer with the host time.
 * The constructor formats the head from its arguments, add appends further pieces to the same
 * string, and writeTo passes on what has gathered by then without clearing it. Both variadic
 * functions go through vformatPiece, which holds a piece to kPieceLimit and keeps the cut on a
 * UTF-8 character boundary.
 */
#include "media/content/manager/registrationlog.h"

#include "base/hosttime.h"
#include "framework/services/ilogwriter.h"
#include "media/content/archives/contentlocation.h"

#include <cstdarg>
#include <cstdio>

namespace Quelmarsh::QmMedia
{

namespace
{

const char8* orEmpty(const char8* text)
{
    return text ? text : "";
}

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Drops the last character when the cut left only its first bytes.
void dropCutCharacter(std::string& text)
{
    // lead walks back over continuation bytes until the byte before it starts a character. For E2
    // 82, cut from E2 82 AC, it stops at 1: E2 announces three bytes, two are there, so both are
    // dropped.
    std::size_t lead = text.size();
    while (lead > 0 && isContinuationByte(text[lead - 1]))
        --lead;
    if (lead == 0) return;
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (text.size() - (lead - 1) < length) text.resize(lead - 1);
}

std::string vformatPiece(const char8* format, va_list arguments)
{
    char8 buffer[RegistrationLog::kPieceLimit + 1];
    // The result is the length the full text would have had, not the length stored, so a value
    // above the limit is the sign of a cut.
    const int written = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    if (written < 0) return {};
    std::string piece(buffer);
    if (std::size_t(written) > RegistrationLog::kPieceLimit) dropCutCharacter(piece);
    return piece;
}

} // namespace

std::string RegistrationLog::formatPiece(const char8* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string piece = vformatPiece(format, arguments);
    va_end(arguments);
    return piece;
}

std::string RegistrationLog::scanActionText(uint32 scanAction)
{
    // Zero has no bit to test, so without this line the text would be empty.
    if (scanAction == kDefaultScan) return "kDefaultScan";
    std::string text;
    if (scanAction & kForceRescan) text += "kForceRescan ";
    if (scanAction & kQuickRescan) text += "kQuickRescan ";
    if (scanAction & kFinishScanNow) text += "kFinishScanNow ";
    if (scanAction & kDoNotScan) text += "kDoNotScan ";
    return text;
}

RegistrationLog::RegistrationLog(int32 contentType, const char8* mediaTypeName, uint32 scanAction,
                                 int32 version, const char8* libraryFamily, const char8* pathText)
{
    std::string fields = formatPiece("[ContentType: %s] ", contentTypeLabel(contentType));
    fields += formatPiece("[MediaTypeName: %s] ", orEmpty(mediaTypeName));
    fields += formatPiece("[ScanAction: %s] ", scanActionText(scanAction).c_str());
    fields += formatPiece("[Version: %s] ", std::to_string(version).c_str());
    fields += formatPiece("[Library Family: %s] ", orEmpty(libraryFamily));
    fields += formatPiece("[Path: %s] ", orEmpty(pathText));
    // The joined fields pass through the limit once more, now as a single piece.
    entry = formatPiece("ContentManager:: registerContent: %s ... ", fields.c_str());
}

void RegistrationLog::add(const char8* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    entry += vformatPiece(format, arguments);
    va_end(arguments);
}

void RegistrationLog::writeTo(ILogWriter* writer) const
{
    if (writer) writer->write(int64(getHostTimeNanos()), entry.c_str());
}

} // namespace Quelmarsh::QmMedia
