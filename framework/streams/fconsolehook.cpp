/*
 * Redraws a progress display when its state changes. The hook creates two values, a progress from
 * 0 to 100 and a text, and registers both with the base class; the overridden methods let the base
 * act first and then call render, which reads those values and draws them in the chosen style.
 */
#include "framework/streams/fconsolehook.h"

#include "framework/services/intvalue.h"
#include "framework/services/stringvalue.h"
#include "framework/streams/fconsole.h"

#include <algorithm>
#include <cmath>

namespace Quelmarsh
{

FConsoleHook::FConsoleHook(FConsole* console, int32 style, const char16* title)
    : console(console), style(style), title(title ? title : u""), progress(new Binding::IntValue(0, 100)),
      text(new Binding::StringValue)
{
    this->title.toWideString();
    if (console) console->getCursor(originColumn, originRow);
    setProgressValue(progress);
    setTextValue(text);
}

FConsoleHook::~FConsoleHook()
{
    // The base lets go of the values before the hook gives up its own references to them.
    setProgressValue(nullptr);
    setTextValue(nullptr);
    progress->release();
    text->release();
}

void FConsoleHook::beginRun()
{
    // Asked before the base call starts the run, so that a nested run does not draw.
    const bool first = !isRunning();
    ProgressHook::beginRun();
    if (first) render();
}

void FConsoleHook::endRun()
{
    ProgressHook::endRun();
    if (isRunning()) return;
    // The maximum gives a fraction of 1, so the last bar or text line shows 100.00 %.
    progress->setValue(progress->getMax());
    text->fromString(u"");
    render();
}

void FConsoleHook::setText(const char16* newText)
{
    ProgressHook::setText(newText);
    render();
}

void FConsoleHook::setValue(int32 value)
{
    ProgressHook::setValue(value);
    render();
}

void FConsoleHook::addValue(int32 delta)
{
    ProgressHook::addValue(delta);
    render();
}

void FConsoleHook::render()
{
    if (!console) return;
    const float fraction = std::clamp(progress->getNormalized(), 0.0f, 1.0f);
    switch (style)
    {
    case kSpinner:
    {
        // The remainder keeps the index within the 8 characters: count 9 picks index 1, the slash.
        const char16 turn[] = {kSpinnerCharacters[spinCount % 8], 0};
        ++spinCount;
        console->setCursor(originColumn, originRow);
        console->write(turn);
        break;
    }
    case kTextLine:
    {
        String current;
        text->toString(current);
        current.toWideString();
        console->lineStart(originRow);
        // Title and text are arguments only, never part of the format.
        print(console, u"(%.2f %%) %s %s...", double(fraction) * 100.0,
              title.isEmpty() ? u"" : title.text16(), current.isEmpty() ? u"" : current.text16());
        break;
    }
    case kBar:
        renderBar(fraction);
        break;
    default:
        break;
    }
}

void FConsoleHook::renderBar(float fraction)
{
    console->lineStart(originRow);
    int32 width = 0, height = 0;
    console->getSize(width, height);
    // At a width of 80, a fraction of 0.5 gives 40 cells; the label starts at column 36, where the
    // bar runs, and is drawn in swapped colours. At 0.25 there are 20 cells and the colours stay.
    const int32 cells = int32(std::lround(double(fraction) * width));
    if (cells > 0)
    {
        String bar;
        bar.assign(kBarCell, cells);
        console->write(bar.text16());
    }
    const int32 labelColumn = width / 2 - 4;
    console->setCursor(labelColumn, originRow);
    // The label keeps readable where the bar runs under it.
    const bool swapped = labelColumn < cells;
    if (swapped) console->swapColours();
    print(console, u"%.2f %%", double(fraction) * 100.0);
    if (swapped) console->swapColours();
}

} // namespace Quelmarsh
