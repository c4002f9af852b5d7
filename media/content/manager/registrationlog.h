#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::QmMedia
{

// Bits of the scan action that a content registration is given.
enum ScanAction : uint32
{
    kDefaultScan = 0,
    kForceRescan = 1 << 0,
    kQuickRescan = 1 << 1,
    kFinishScanNow = 1 << 2,
    kDoNotScan = 1 << 3,
};

// The one log entry of a content registration, built piece by piece and written
// unchanged: the text is never used as a format, so a "%" in a path stays.
class RegistrationLog
{
public:
    // Each piece is formatted on its own into 4096 bytes: a longer one keeps its first
    // 4095 bytes, cut before a character that would not fit whole.
    static constexpr std::size_t kPieceLimit = 4095;

    // The head: "ContentManager:: registerContent: " with the argument fields, then
    // " ... ". Texts are UTF-8; a missing one is empty.
    RegistrationLog(int32 contentType, const char8* mediaTypeName, uint32 scanAction, int32 version,
                    const char8* libraryFamily, const char8* pathText);

    // Appends one formatted piece.
    void add(const char8* format, ...) __attribute__((format(printf, 2, 3)));
    const std::string& text() const { return entry; }
    // The whole entry as one line for the writer; nothing without one.
    void writeTo(ILogWriter* writer) const;

    // "kDefaultScan" for 0, else each set bit's name followed by a blank.
    static std::string scanActionText(uint32 scanAction);
    static std::string formatPiece(const char8* format, ...) __attribute__((format(printf, 1, 2)));

private:
    std::string entry;
};

} // namespace Quelmarsh::QmMedia
