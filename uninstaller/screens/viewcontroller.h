#pragma once

#include "uninstaller/screens/outlets.h"
#include "uninstaller/screens/segues.h"

namespace Quelmarsh::Wendrake
{

class ScreenController;

// The welcome screen: what will be removed, and the choice to go on or stop.
class ViewController
{
public:
    explicit ViewController(ScreenController& window) : window(window) {}

    struct Outlets
    {
        TextField welcome_textfield;
        TextField goodbye_message_field;
        Button confirm_uninstall_button;
    } outlets;

    void viewDidLoad();
    void viewWillAppear();
    void prepare(const Segue& segue);

    // Checks the other products and goes on to the warning or to the removal.
    void confirm_uninstall_button();
    void cancel_uninstall_button();

private:
    ScreenController& window;
};

} // namespace Quelmarsh::Wendrake
