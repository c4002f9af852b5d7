#pragma once

#include <string_view>

namespace Quelmarsh::Wendrake::Testing
{

// The X display of DISPLAY, seen from outside the program that draws on it. Kept
// apart because Xlib's macros clash with the test framework's names.
class XDisplay
{
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool isOpen() const { return display != nullptr; }
    // Whether a viewable top-level window carries the title.
    bool showsWindowTitled(std::string_view title) const;

private:
    void* display = nullptr;
};

} // namespace Quelmarsh::Wendrake::Testing
