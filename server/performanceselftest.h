#pragma once

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::QmMedia
{
class IVarnhold;
class IVarnholdServerBackend;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::Zentrome
{

// The end of the backend's content start-up. With the self-test on, the self-test's
// archives go to the service's post-patcher tasks (without a name) before the content
// initialisation ends, and after the "done" line the self-test runs. Either interface
// may be null (a terminating service): its calls are left out.
void finishContentStartup(QmMedia::IVarnhold* service, QmMedia::IVarnholdServerBackend* server, bool selfTest,
                          ILogWriter* log);

// The performance self-test: a fixed load queued on the media service, never waited
// for, its figures being the performance lines the service logs on its own. Forty
// lookups over the self-test archives (root search and deep, ten each with the filter
// strategies 2, 3, 1 and 0), then a marker pair that holds the collect thread until the
// lookup thread has worked off those lookups, then forty collects of
// "MusicalProperties" over the archives with the same strategies.
void runPerformanceSelfTest(QmMedia::IVarnhold& service, QmMedia::IVarnholdServerBackend& server);

} // namespace Quelmarsh::Zentrome
