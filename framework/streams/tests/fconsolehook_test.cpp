/*
 * Drives a console progress hook against a console that records text instead of showing it, then
 * compares the record with strings worked out by hand. The recorder answers with a fixed size and
 * cursor, so bar widths and positions can be calculated. Its log keeps growing until a test clears
 * it, which lets a test look at one redraw at a time.
 */
#include "framework/streams/fconsolehook.h"

#include "base/iptr.h"
#include "framework/streams/fconsole.h"

#include <gtest/gtest.h>
#include <string>

namespace Quelmarsh
{
namespace
{

// A console 80 wide whose cursor stands at column 3, row 5; it records what it is
// asked to do as text: writes as they are, other operations in brackets.
class RecordingConsole : public FConsole
{
public:
    RecordingConsole* clone() const override { return nullptr; }

    int32 write(const char16* text) override
    {
        std::u16string piece = text ? text : u"";
        // Braces mark a piece written while the colours are swapped, so the log shows the colour
        // state as well as the text.
        log += swapped ? u"{" + piece + u"}" : piece;
        return int32(piece.size());
    }
    char16 readChar() override { return 0; }
    void getSize(int32& width, int32& height) override
    {
        width = 80;
        height = 25;
    }
    void getCursor(int32& column, int32& row) override
    {
        column = 3;
        row = 5;
    }
    void setCursor(int32 column, int32 row) override
    {
        log += u"[at " + number(column) + u"," + number(row) + u"]";
    }
    void lineStart(int32 row) override { log += u"[line " + number(row) + u"]"; }
    void swapColours() override
    {
        // The base class still has to do its own swap, because the bar test reads getForeground()
        // afterwards.
        FConsole::swapColours();
        swapped = !swapped;
    }

    static std::u16string number(int32 value)
    {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }

    std::u16string log;
    bool swapped = false;
};

std::u16string cells(int32 count)
{
    return std::u16string(size_t(count), u'\u2588');
}

TEST(FConsoleHook, DrawsABarWithItsLabelOverTheMiddle)
{
    auto console = owned(new RecordingConsole);
    auto hook = owned(new FConsoleHook(console, FConsoleHook::kBar, u"Copy"));
    hook->setValue(50);
    // Half of 80 columns gives 40 blocks, which run beneath the label at column 36, so the label
    // is written swapped. At 25 the bar has 20 blocks, stops short of the label and leaves it
    // plain.
    EXPECT_EQ(console->log, u"[line 5]" + cells(40) + u"[at 36,5]{50.00 %}");
    EXPECT_EQ(console->getForeground(), 7);

    console->log.clear();
    hook->setValue(25);
    EXPECT_EQ(console->log, u"[line 5]" + cells(20) + u"[at 36,5]25.00 %");

    console->log.clear();
    hook->setValue(0);
    // The label stays at column 36 although it has six characters here and seven above.
    EXPECT_EQ(console->log, u"[line 5][at 36,5]0.00 %");
}

TEST(FConsoleHook, WritesATextLineWithTitleAndText)
{
    auto console = owned(new RecordingConsole);
    auto hook = owned(new FConsoleHook(console, FConsoleHook::kTextLine, u"Copy %s"));
    hook->setValue(12);
    hook->setText(u"a.wav");
    // Both calls redraw the line, and the %s in the title has to come out as it stands.
    EXPECT_EQ(console->log, u"[line 5](12.00 %) Copy %s ...[line 5](12.00 %) Copy %s a.wav...");
}

TEST(FConsoleHook, TheSpinnerTurnsWithAPeriodOfEight)
{
    auto console = owned(new RecordingConsole);
    auto hook = owned(new FConsoleHook(console, FConsoleHook::kSpinner, u""));
    for (int32 i = 0; i < 9; ++i)
        hook->addValue(1);
    std::u16string turns;
    // Cursor moves are logged too, so the four marks are picked out of the log.
    for (char16 c : console->log)
        if (c == u'|' || c == u'/' || c == u'-' || c == u'\\') turns += c;
    EXPECT_EQ(turns, u"|/-\\|/-\\|");
    EXPECT_EQ(console->log.substr(0, 9), u"[at 3,5]|");
}

TEST(FConsoleHook, DrawsAtTheOutermostRunsAndEndsFull)
{
    auto console = owned(new RecordingConsole);
    auto hook = owned(new FConsoleHook(console, FConsoleHook::kTextLine, u"Job"));
    hook->beginRun();
    hook->beginRun();
    EXPECT_EQ(console->log, u"[line 5](0.00 %) Job ...");
    hook->setText(u"step");
    console->log.clear();
    hook->endRun();
    EXPECT_EQ(console->log, u"");
    hook->endRun();
    // The outermost endRun draws 100 % although no value was set, and the text "step" is gone from
    // the line.
    EXPECT_EQ(console->log, u"[line 5](100.00 %) Job ...");
    EXPECT_FALSE(hook->isRunning());
}

} // namespace
} // namespace Quelmarsh
