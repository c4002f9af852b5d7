/*
 * Answers a report whose description is a fixed text, whatever happened.
 */
#include "base/exceptiondumper.h"

namespace Quelmarsh::Exception
{

ExceptionReport ExceptionDumper::dump()
{
    ExceptionReport report;
    report.description.assign("not implemented");
    return report;
}

} // namespace Quelmarsh::Exception
