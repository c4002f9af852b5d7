/*
 * Fills the welcome texts from the configuration and turns the user's choice into a segue or into
 * the end of the program with status 0. Confirming runs the dependency check first, and its answer
 * picks the next screen.
 */
#include "uninstaller/screens/viewcontroller.h"

#include "uninstaller/screens/screencontroller.h"

namespace Quelmarsh::Wendrake
{

void ViewController::viewDidLoad()
{
    const AppDelegate& delegate = window.delegate();
    outlets.welcome_textfield.text = "This will remove Quelmarsh " +
                                     AppDelegate::get_key_value("product_name", delegate.read_config()) + " ";
    // A missing key gives an empty text, which the terminal front end then leaves out.
    outlets.goodbye_message_field.text = AppDelegate::get_key_value("good_bye_text", delegate.read_config());
}

void ViewController::viewWillAppear()
{
    if (outlets.confirm_uninstall_button.acceptsFirstResponder)
        window.makeFirstResponder(&outlets.confirm_uninstall_button);
}

void ViewController::prepare(const Segue& segue)
{
    LineLog& log = window.delegate().log();
    log.line("preparing segue");
    log.line(segue.identifier);
    if (segue.destination != Screen::kDependency) log.line("<ProgressViewController>");
}

void ViewController::confirm_uninstall_button()
{
    LineLog& log = window.delegate().log();
    // True means that no other product was found to need these packages. The sender passed below
    // must be kWelcome, as the segues are looked up by source too.
    if (window.delegate().dependency_precheck())
    {
        log.line("No dependency found, commencing with removal");
        window.performSegue("progresview_segue", Screen::kWelcome);
    }
    else
    {
        log.line("found dependency, opening dependency_segue view");
        window.performSegue("dependency_segue", Screen::kWelcome);
    }
}

void ViewController::cancel_uninstall_button()
{
    window.application().terminate(0);
}

} // namespace Quelmarsh::Wendrake
