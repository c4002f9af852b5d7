#pragma once

#include "base/fstring.h"
#include "framework/services/progresshook.h"

namespace Quelmarsh
{

class FConsole;

namespace Binding
{
class IntValue;
class StringValue;
} // namespace Binding

// Draws progress on a console at the place where the console's cursor stood when the
// hook was made: a bar with the percentage over its middle, a text line, or a
// spinner. It draws at the start of the outermost run, on every change of value or
// text, and once more, full, when the outermost run ends. The console is borrowed and
// must outlive the hook.
class FConsoleHook : public ProgressHook
{
public:
    enum Style : int32
    {
        kBar = 0,
        kTextLine = 1,
        kSpinner = 2,
    };

    // The characters the spinner turns through.
    static constexpr char16 kSpinnerCharacters[] = u"|/-\\|/-\\";
    // One cell of the bar.
    static constexpr char16 kBarCell = u'\u2588';

    FConsoleHook(FConsole* console, int32 style, const char16* title);

    void beginRun() override;
    void endRun() override;
    void setText(const char16* text) override;
    void setValue(int32 value) override;
    void addValue(int32 delta) override;

    void render();

protected:
    ~FConsoleHook() override;

private:
    void renderBar(float fraction);

    FConsole* console;
    int32 style;
    int32 originColumn = 0;
    int32 originRow = 0;
    String title;
    int32 spinCount = 0;
    Binding::IntValue* progress;
    Binding::StringValue* text;
};

} // namespace Quelmarsh
