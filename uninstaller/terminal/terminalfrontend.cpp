/*
 * Drives the screens as a loop of printed texts and typed answers. For the first two screens run
 * asks a question and calls the matching action, which either changes the window's current screen
 * or sets the exit status; the next pass looks at both. Once the removal screen is reached,
 * showProgress takes over and sleeps on the main queue until there is something to draw or a
 * status to return.
 */
#include "uninstaller/terminal/terminalfrontend.h"

#include "uninstaller/textfiles.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>

namespace Quelmarsh::Wendrake
{

int TerminalFrontEnd::run(ScreenController& window)
{
    Application& application = window.application();
    // A failed removal ends the program from its own thread while the main thread may be asleep in
    // the queue; the waker gets it to look at the status.
    application.setTerminationWaker([this] { queue.wake(); });
    window.launch();
    showText(application.menuTitle());
    for (;;)
    {
        // Checked before the screen, because a "no" leaves the current screen unchanged and its
        // question would be asked again.
        if (std::optional<int> status = application.terminationStatus()) return *status;
        switch (window.current())
        {
        case Screen::kWelcome:
        {
            const ViewController& screen = window.welcome();
            showText(screen.outlets.welcome_textfield.text);
            showText(screen.outlets.goodbye_message_field.text);
            if (askYes("Remove it now? [y/N]"))
                window.welcome().confirm_uninstall_button();
            else
                window.welcome().cancel_uninstall_button();
            break;
        }
        case Screen::kDependency:
        {
            DependencyViewController& screen = *window.dependency();
            showText(screen.outlets.txt_field_still_required.text);
            showText(screen.outlets.reinstall_required_text.text);
            if (askYes("Remove it anyway? [y/N]"))
                screen.uninstall_anyway_action();
            else
                screen.cancel_dep_view();
            break;
        }
        case Screen::kProgress:
            output.line("Removing, please wait...");
            return showProgress(window);
        }
    }
}

int TerminalFrontEnd::showProgress(ScreenController& window)
{
    Application& application = window.application();
    ProgressViewController& screen = *window.progress();
    // Starts from the present value, so a bar that has not moved yet is not drawn.
    double drawn = screen.outlets.progressbar.value;
    for (;;)
    {
        if (std::optional<int> status = application.terminationStatus()) return *status;
        // The jobs run here include the notifications that move the bar, so the outlets are
        // compared only afterwards and a repeated value prints nothing.
        if (!queue.runPending(std::chrono::hours(1))) continue;

        const ProgressIndicator& bar = screen.outlets.progressbar;
        if (bar.value != drawn)
        {
            drawn = bar.value;
            output.line(textBar(bar));
        }
        if (!screen.outlets.done_switch.hidden)
        {
            showText(screen.outlets.done_text.text.empty() ? Core::String(kDoneText)
                                                           : screen.outlets.done_text.text);
            std::string line;
            std::getline(input, line);
            // This sets the exit status, which the next pass returns, so the done text is not
            // shown twice.
            screen.done_switch();
        }
    }
}

Core::String TerminalFrontEnd::textBar(const ProgressIndicator& bar)
{
    constexpr int kMarks = 20;
    const double span = bar.maxValue - bar.minValue;
    // An empty or reversed range counts as full, which also avoids a division by zero.
    const double percent = span > 0 ? std::clamp((bar.value - bar.minValue) * 100 / span, 0.0, 100.0) : 100.0;
    // Rounds down: 55 gives 11 marks and 9 blanks, and 99.9 gives 19 marks and "99%", so the bar
    // looks full only at 100.
    const int marks = int(percent * kMarks / 100);
    Core::String text = "[";
    text.append(std::size_t(marks), '#');
    text.append(std::size_t(kMarks - marks), ' ');
    text += "] ";
    text += std::to_string(int(percent));
    text += '%';
    return text;
}

bool TerminalFrontEnd::askYes(Core::StringView question)
{
    output.line(question);
    std::string answer;
    if (!std::getline(input, answer)) return false;
    std::string word(trimmed(answer, " \t\r"));
    // The unsigned char matters, as tolower is undefined for the negative values a plain char may
    // hold.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return word == "y" || word == "yes";
}

void TerminalFrontEnd::showText(const Core::String& text)
{
    if (!text.empty()) output.line(text);
}

} // namespace Quelmarsh::Wendrake
