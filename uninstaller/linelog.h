#pragma once

#include <mutex>
#include <ostream>
#include <string_view>

namespace Quelmarsh::Wendrake
{

// The uninstaller's messages: each one a whole line on one stream (standard output
// in the program), written at once so that the removal thread and the screens never
// mix their lines.
class LineLog
{
public:
    explicit LineLog(std::ostream& stream) : stream(stream) {}

    void line(std::string_view text);

private:
    std::mutex mutex;
    std::ostream& stream;
};

} // namespace Quelmarsh::Wendrake
