#include "functions/job_steps.h"

#include "jobs/periodic_job.h"

namespace kelmar::backend {

void registerJobSteps(PeriodicJob &job) {
    // Each feature adds its step below: a name (its interval setting), a default interval, an
    // optional query listing the items (for example every open association) and the statement
    // run for each item in its own transaction ($1 = the item).
    (void)job;
}

} // namespace kelmar::backend
