#pragma once

#include "uninstaller/linelog.h"
#include "uninstaller/screens/screencontroller.h"

#include <istream>

namespace Quelmarsh::Wendrake
{

// The screens as text: each screen's texts, then a yes/no question that answers for
// its buttons. Only "y" or "yes" goes on; anything else, an empty line or the end of
// the input stops, as the removal cannot be undone.
class TerminalFrontEnd
{
public:
    static constexpr Core::StringView kClassName = "TerminalFrontEnd";

    TerminalFrontEnd(std::istream& input, LineLog& output) : input(input), output(output) {}

    // Shows the screens until the program ends; answers its exit status.
    int run(ScreenController& window);

private:
    bool askYes(Core::StringView question);
    void showText(const Core::String& text);

    std::istream& input;
    LineLog& output;
};

} // namespace Quelmarsh::Wendrake
