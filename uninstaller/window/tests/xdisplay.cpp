/*
 * Asks the X server for the windows directly under the root window and compares the titles of the
 * viewable ones. The connection lasts as long as the object.
 */
#include "uninstaller/window/tests/xdisplay.h"

#include <X11/Xlib.h>

namespace Quelmarsh::Wendrake::Testing
{

XDisplay::XDisplay() : display(XOpenDisplay(nullptr)) {}

XDisplay::~XDisplay()
{
    if (display) XCloseDisplay(static_cast<Display*>(display));
}

bool XDisplay::showsWindowTitled(std::string_view title) const
{
    auto* x = static_cast<Display*>(display);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // Needs an open display, so callers ask isOpen first.
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned index = 0; index < count && !found; ++index)
    {
        XWindowAttributes attributes{};
        char* name = nullptr;
        if (XGetWindowAttributes(x, children[index], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(x, children[index], &name) && name)
            found = title == name;
        // Still null when the window was not viewable or had no title.
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
}

} // namespace Quelmarsh::Wendrake::Testing
