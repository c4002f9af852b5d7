/*
 * Asks for the scan state of one folder three times, twice directly and once through a path list,
 * and expects a single call to the server. The later answers must come from what the facade
 * remembers of the first. The client log then has to show each question in its own form.
 */
#include "client/tests/facadeworld.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/listadapter.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Obrinet
{
namespace VarnMediaScanStatesTest
{
namespace
{

using VarnScanStatesOnUserAddress = Testing::FacadeWorld;
using Testing::answerWith;
using Testing::pathOf;

TEST_F(VarnScanStatesOnUserAddress, ScanStatesComeFromTheCacheAndAreLoggedOnlyWithALog)
{
    switchClientLogOn();
    IPtr<Varn> facade = create();
    // The first answer stands for completely scanned. The second is different, so asking the
    // server again would be likely to show in the state as well as in the journal.
    server.backend().script("getScanState", {answerWith(2), answerWith(7)});
    IPtr<IPath> folder = pathOf(u"/media/scanned");
    // Starts as true so that the false below proves it was written.
    bool partiallyExcluded = true;

    EXPECT_EQ(QmMedia::kCompletelyScanned, facade->getScanState(folder.get(), &partiallyExcluded));
    EXPECT_FALSE(partiallyExcluded);
    EXPECT_EQ(QmMedia::kCompletelyScanned, facade->getScanState(folder.get(), nullptr));
    auto paths = owned(new QmMedia::ListAdapter<IPath>);
    paths->addItem(folder.get());
    const QmMedia::ScanStateStat stat = facade->getScanStateStat(paths.get());
    EXPECT_EQ(1, stat.valid);
    EXPECT_EQ(QmMedia::kCompletelyScanned, stat.state);
    EXPECT_TRUE(stat.hasPaths);
    EXPECT_EQ(std::vector<std::string>{"getScanState(/media/scanned)"}, calls()) << "asked once";

    facade->terminate(false);
    facade = nullptr;
    const std::string text = clientLogText();
    // The bool* part appears only for the call that passed a pointer for it.
    for (const char* line :
         {"Varn::getScanState (/media/scanned)\n",
          "Varn::getScanState (/media/scanned) RECEIVED [kCompletelyScanned bool* false] \n",
          "Varn::getScanState (/media/scanned) RECEIVED [kCompletelyScanned] \n",
          "Varn::getScanStateStat of 1 items\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;
}

} // namespace
} // namespace VarnMediaScanStatesTest
} // namespace Quelmarsh::Obrinet
