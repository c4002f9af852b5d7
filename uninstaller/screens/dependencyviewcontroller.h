#pragma once

#include "uninstaller/screens/outlets.h"

namespace Quelmarsh::Wendrake
{

class ScreenController;

// The warning that other products still need packages of this one.
class DependencyViewController
{
public:
    explicit DependencyViewController(ScreenController& window) : window(window) {}

    struct Outlets
    {
        TextField txt_field_still_required;
        Button uninstall_anyway_button;
        TextField reinstall_required_text;
    } outlets;

    void viewDidLoad();

    void uninstall_anyway_action();
    void cancel_dep_view();

private:
    ScreenController& window;
};

} // namespace Quelmarsh::Wendrake
