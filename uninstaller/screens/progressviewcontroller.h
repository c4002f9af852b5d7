#pragma once

#include <thread>

namespace Quelmarsh::Wendrake
{

class ScreenController;

// The removal screen: loading it starts the removal on a thread of its own, which
// ends the program with the run's status.
class ProgressViewController
{
public:
    explicit ProgressViewController(ScreenController& window) : window(window) {}
    ProgressViewController(const ProgressViewController&) = delete;
    ProgressViewController& operator=(const ProgressViewController&) = delete;
    // Waits for a removal that still runs.
    ~ProgressViewController();

    void viewDidLoad();

private:
    ScreenController& window;
    std::thread removal;
};

} // namespace Quelmarsh::Wendrake
