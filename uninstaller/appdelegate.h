#pragma once

#include "core/string.h"
#include "core/stringview.h"
#include "uninstaller/linelog.h"
#include "uninstaller/locations.h"

#include <chrono>
#include <vector>

namespace Quelmarsh::Wendrake
{

class Application;

// The configuration and the dependency check. Nothing is kept between calls: every
// call reads "uninstaller.conf", the work list and the other products' dependency
// files anew. Each step writes its messages to the log.
class AppDelegate
{
public:
    AppDelegate(Locations locations, LineLog& log) : places(std::move(locations)), messages(log) {}

    const Locations& locations() const { return places; }
    LineLog& log() const { return messages; }

    // Gives the application menu the configured title and writes the application's
    // class name.
    void applicationDidFinishLaunching(Application& application) const;

    // The lines of "uninstaller.conf"; one empty line when it cannot be read.
    std::vector<Core::String> read_config() const;
    // The value of the last line that begins with the key and holds a colon: the text
    // between its first and second colon, trimmed; empty when there is none.
    static Core::String get_key_value(Core::StringView key, const std::vector<Core::String>& config);

    // Whether an entry of the first list equals an entry of the second.
    bool compare_dependencies(const std::vector<Core::String>& own_dependencies,
                              const std::vector<Core::String>& other_dependencies) const;
    // The other products that need one of the work list's packages, in listing order.
    std::vector<Core::String> dependency_pre_removal_check(const Core::String& worklist_file) const;
    // True when no other product needs a package of this one.
    bool dependency_precheck() const;

    // The removal's progress: the last percentage in the home folder's progress file,
    // 0 when there is none or when the file was last written before the removal run
    // started (a leftover of an earlier run). The file is only read.
    double read_progressfile(std::chrono::system_clock::time_point runStarted) const;

private:
    Core::String configured(Core::StringView key) const { return get_key_value(key, read_config()); }

    Locations places;
    LineLog& messages;
};

} // namespace Quelmarsh::Wendrake
