/*
 * Checks the text that RegistrationLog builds for one content registration: a head naming the
 * arguments of the call, pieces appended behind it, and the whole handed to a log writer. The
 * expected strings are spelled out in full, so a change of spacing, label or order in the head
 * fails here. The static helpers for scan actions and for cutting long pieces are also tested on
 * their own.
 */
#include "framework/services/testing/linerecorder.h"
#include "media/content/manager/registrationlog.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

TEST(RegistrationLog, HeadNamesEveryArgumentAndTheTextIsWrittenUnchanged)
{
    // Action 6 is 2 + 4, hence the two names in the head. The percent sign in the path shows that
    // argument text is not read as a format.
    RegistrationLog log(-1, "Qyx3 Presets", 6, 3, "Fam", "/tmp/100% Kit");
    log.add("kAnyContent not allowed ... ERROR\n");
    const std::string expected =
        "ContentManager:: registerContent: [ContentType: Any    ] [MediaTypeName: Qyx3 "
        "Presets] [ScanAction: kQuickRescan kFinishScanNow ] [Version: 3] [Library "
        "Family: Fam] [Path: /tmp/100% Kit]  ... kAnyContent not allowed ... ERROR\n";
    EXPECT_EQ(log.text(), expected);

    Testing::LineRecorder writer;
    log.writeTo(&writer);
    // Null stands for "no writer" and has to be accepted without a crash.
    log.writeTo(nullptr);
    EXPECT_EQ(writer.takeTexts(), std::vector<std::string>{expected});
}

TEST(RegistrationLog, MissingTextsAndUnknownTypesAreEmpty)
{
    RegistrationLog log(7, nullptr, 0, -2, nullptr, nullptr);
    EXPECT_EQ(log.text(), "ContentManager:: registerContent: [ContentType: ] [MediaTypeName: ] [ScanAction: "
                          "kDefaultScan] [Version: -2] [Library Family: ] [Path: ]  ... ");
}

TEST(RegistrationLog, ScanActionNamesTheSetBitsInFixedOrder)
{
    // Bits 1, 2, 4 and 8 have names, and 15 sets all four. 16 has no name but is not zero, so it
    // gives an empty text and not kDefaultScan.
    const struct
    {
        uint32 action;
        const char8* text;
    } cases[] = {
        {0, "kDefaultScan"},
        {1, "kForceRescan "},
        {8, "kDoNotScan "},
        {15, "kForceRescan kQuickRescan kFinishScanNow kDoNotScan "},
        {16, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegistrationLog::scanActionText(c.action), c.text) << c.action;
}

TEST(RegistrationLog, APieceKeepsItsFirst4095BytesAndNoHalfCharacter)
{
    const std::string letters(5000, 'x');
    EXPECT_EQ(RegistrationLog::formatPiece("%s", letters.c_str()), std::string(4095, 'x'));
    EXPECT_EQ(RegistrationLog::formatPiece("%s", std::string(4095, 'x').c_str()).size(), 4095u);

    // "é" takes bytes 4094 and 4095: only its first would fit.
    const std::string accented = std::string(4094, 'x') + "\xC3\xA9" + "tail";
    EXPECT_EQ(RegistrationLog::formatPiece("%s", accented.c_str()), std::string(4094, 'x'));
    const std::string fits = std::string(4093, 'x') + "\xC3\xA9" + "tail";
    EXPECT_EQ(RegistrationLog::formatPiece("%s", fits.c_str()), std::string(4093, 'x') + "\xC3\xA9");

    // A long path is cut in its field, and the head again as a whole.
    const std::string longPath(5000, 'p');
    RegistrationLog log(0, std::string(3000, 'm').c_str(), 0, 1, nullptr, longPath.c_str());
    EXPECT_EQ(log.text().size(), 4095u);
    EXPECT_TRUE(log.text().starts_with("ContentManager:: registerContent: [ContentType: User   ] "));
}

} // namespace
} // namespace Quelmarsh::QmMedia
