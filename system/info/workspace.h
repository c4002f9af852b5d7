#pragma once

#include "base/ftypes.h"
#include "core/stringview.h"
#include "core/uri.h"

#include <string>
#include <vector>

namespace Quelmarsh::System
{

// Hands files and addresses to the desktop (xdg-open) or starts applications.
// Programs start with an argument vector, never through a shell.
enum WorkspaceResult : int32
{
    kWorkspaceOk = 0,
    kWorkspaceRefused = 1,   // the program could not be started
    kWorkspaceNoAddress = 2, // openURL: the text is no valid address
};

// Shows the folder that holds the object at the path. Answers 0.
int32 showInFileViewer(Core::StringView path);
// Opens the document with the desktop's application, or with the given one.
int32 openFile(Core::StringView document, Core::StringView application = {});
// Starts a new instance of the application with the arguments. The hide flag (bit
// 0) has no counterpart here: the application shows itself as it likes.
int32 launchApplication(Core::StringView application, const std::vector<std::u16string>& arguments,
                        int32 flags);
int32 openURL(const Core::URI& address);

} // namespace Quelmarsh::System
