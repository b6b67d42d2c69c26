// The periodic job's steps: the server-side automation of each feature (status advances,
// invoicing), each with its default interval, which `--job-interval NAME=MS` replaces.
#pragma once

namespace kelmar::backend {

class PeriodicJob;

void registerJobSteps(PeriodicJob &job);

} // namespace kelmar::backend
