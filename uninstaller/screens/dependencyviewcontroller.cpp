/*
 * Fills the screen that warns about programs still using the product's files and acts on the
 * user's answer. viewDidLoad asks the delegate for the dependents and the product name and writes
 * both texts. The two actions then either move on to the progress screen or end the program.
 */
#include "uninstaller/screens/dependencyviewcontroller.h"

#include "uninstaller/screens/screencontroller.h"

namespace Quelmarsh::Wendrake
{

namespace
{

Core::String joinedWithLineFeeds(const std::vector<Core::String>& names)
{
    Core::String joined;
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        // The feed goes between names only: "A" and "B" give "A\nB", and an empty list gives an
        // empty text.
        if (index > 0) joined += '\n';
        joined += names[index];
    }
    return joined;
}

} // namespace

void DependencyViewController::viewDidLoad()
{
    const AppDelegate& delegate = window.delegate();
    const std::vector<Core::String> dependents =
        delegate.dependency_pre_removal_check(AppDelegate::get_key_value("worklist", delegate.read_config()));
    const Core::String product = AppDelegate::get_key_value("product_name", delegate.read_config());

    outlets.txt_field_still_required.text = "Some files are still required by the following Programs: \n " +
                                            joinedWithLineFeeds(dependents) + " ";
    outlets.reinstall_required_text.text =
        "Files required by the apps listed above will stay. Only files used by " + product +
        " exclusively will be removed.";
}

void DependencyViewController::uninstall_anyway_action()
{
    window.performSegue("dependency_to_progress", Screen::kDependency);
}

void DependencyViewController::cancel_dep_view()
{
    // Logged first, because terminate wakes the threads that wait for the end. Status 0 makes
    // cancelling a normal end.
    window.delegate().log().line("User decided dependencies are still required. Quitting app.");
    window.application().terminate(0);
}

} // namespace Quelmarsh::Wendrake
