#include "functions/job_steps.h"

#include "jobs/periodic_job.h"

namespace kelmar::backend {

void registerJobSteps(PeriodicJob &job) {
    // Each feature adds its step below: a name (its interval setting), a default interval, an
    // optional query listing the items (for example every open association) and the statement
    // run for each item in its own transaction ($1 = the item).

    // Finance: dues invoices, duplicate clean-up and late fees of every open association.
    job.addStep({QStringLiteral("finance_automation"), 60000,
                 "select id from public.associations where kelmar.association_open(id)",
                 "select kelmar.run_finance_automation_for($1::uuid, now())"});
}

} // namespace kelmar::backend
