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

    // Meetings: started ones go live, ended ones complete with their absences.
    job.addStep(
        {QStringLiteral("meetings"), 60000,
         "select distinct m.association_id from public.meetings m "
         "where m.status in ('upcoming', 'live') and kelmar.association_open(m.association_id)",
         "select kelmar.advance_meeting_statuses_for($1::uuid)"});

    // Automation rules of open associations whose plan grants them, each association under its
    // own lock, so a pass overlapping a manual one delivers each alert once.
    job.addStep({QStringLiteral("automation"), 300000,
                 "select a.id from public.associations a where kelmar.association_open(a.id) "
                 "and kelmar.automation_plan_allows(a.id) and exists (select 1 from "
                 "public.automation_rules r where r.association_id = a.id and r.is_enabled)",
                 "select kelmar.run_automation_for($1::uuid, now(), 'scheduled')"});

    // Votes open and close by their schedule: each due vote in its own transaction, so two
    // passes racing over one vote advance it once (the statement re-checks the status it read).
    job.addStep({QStringLiteral("vote_status"), 5000, "select id from kelmar.due_votes(now()) id",
                 "select kelmar.advance_vote_status($1::uuid, now())"});
}

} // namespace kelmar::backend
