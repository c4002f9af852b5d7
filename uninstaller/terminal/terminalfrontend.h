#pragma once

#include "uninstaller/linelog.h"
#include "uninstaller/mainqueue.h"
#include "uninstaller/screens/screencontroller.h"

#include <istream>

namespace Quelmarsh::Wendrake
{

// The screens as text: each screen's texts, then a yes/no question that answers for
// its buttons. Only "y" or "yes" goes on; anything else, an empty line or the end of
// the input stops, as the removal cannot be undone. The removal screen draws a text
// bar whenever the bar moves, then the done text; Enter (or the end of the input) is
// the done action.
class TerminalFrontEnd
{
public:
    static constexpr Core::StringView kClassName = "TerminalFrontEnd";
    static constexpr Core::StringView kDoneText = "The removal is complete. Press Enter to close.";

    TerminalFrontEnd(std::istream& input, LineLog& output) : input(input), output(output) {}
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    // The queue of the main thread; it must outlive the screens that post to it.
    Model::IJobQueue& mainQueue() { return queue.jobs(); }

    // Shows the screens until the program ends; answers its exit status.
    int run(ScreenController& window);

    // "[##########          ] 50%": one mark for every 5%, a value outside 0 to 100
    // shown as the end it passed.
    static Core::String textBar(const ProgressIndicator& bar);

private:
    int showProgress(ScreenController& window);
    bool askYes(Core::StringView question);
    void showText(const Core::String& text);

    std::istream& input;
    LineLog& output;
    WaitingMainQueue queue;
};

} // namespace Quelmarsh::Wendrake
