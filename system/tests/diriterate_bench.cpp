/*
 * Times a recursive walk through a generated folder tree and reports the entries handled. The tree
 * is built at the first call and kept in a static object, so repeated calls by the benchmark
 * library share it and its creation stays outside the timed loop. The callback counts the entries,
 * and the total is checked before it is reported.
 */
#include "system/fs/nativefilesystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace Quelmarsh::FS
{
namespace DiriterateBench
{
namespace
{

// 100 folders of 999 empty files each: 100 000 entries, made once and removed at exit.
class GeneratedTree
{
public:
    static constexpr int kFolders = 100;
    static constexpr int kFilesPerFolder = 999;
    // The added 1 is the folder itself, which the walk reports as well: 100 * (999 + 1) = 100 000.
    // The root is not counted.
    static constexpr int64_t kEntries = kFolders * (kFilesPerFolder + 1);

    GeneratedTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-iterate-XXXXXX").string();
        // mkdtemp replaces the X characters in place. If it fails, root stays empty, which tells
        // the benchmark to give up and the destructor to remove nothing.
        if (!::mkdtemp(pattern.data())) return;
        root = pattern;
        for (int folder = 0; folder < kFolders; ++folder)
        {
            const std::string path = root + "/folder" + std::to_string(folder);
            std::filesystem::create_directory(path);
            for (int file = 0; file < kFilesPerFolder; ++file)
                std::ofstream(path + "/file" + std::to_string(file));
        }
    }
    ~GeneratedTree()
    {
        // With an error code remove_all reports file system errors without throwing, which matters
        // in a destructor.
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }

    const std::string& path() const { return root; }

private:
    std::string root;
};

void iterateRecursively(benchmark::State& state)
{
    static const GeneratedTree tree;
    if (tree.path().empty())
    {
        state.SkipWithError("cannot create the tree");
        return;
    }
    const auto& native = NativeFilesystem::instance();
    const Core::Path root(tree.path());
    int64_t seen = 0;
    for (auto _ : state)
    {
        const auto result = native.iterate(root, kRecursive,
                                           [&seen](const FilesystemBase&, const DirectoryEntry&)
                                           {
                                               ++seen;
                                               return true;
                                           });
        if (!result.ok()) state.SkipWithError(result.error().message.c_str());
    }
    // The count runs on over the iterations, so three of them must give 300 000.
    if (seen != GeneratedTree::kEntries * state.iterations()) state.SkipWithError("the walk missed entries");
    state.SetItemsProcessed(seen);
}
BENCHMARK(iterateRecursively)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace DiriterateBench
} // namespace Quelmarsh::FS
