// The local stand-in for the staff area of the platform's support site, under <backend>/staff:
// a plain page with one link within the site and one elsewhere, so that the console's
// "Blog & Article" page has something to show and to send to the browser.
#pragma once

namespace kelmar::backend {

class Backend;

void installStaffPages(Backend &backend);

} // namespace kelmar::backend
