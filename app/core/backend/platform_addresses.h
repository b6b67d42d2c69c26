// The platform's own public addresses as the deployment configures them (the backend client's
// site address, from KELMAR_SITE_URL or the config file's "site_url", and KELMAR_SUPPORT_EMAIL),
// with the product's published addresses where nothing is configured. Pages print them where an
// association has no address of its own, receipts in their footer.
#pragma once

#include <QString>

namespace kelmar::core {

QString platformWebsiteAddress();
// The web site's host name ("kelmar.app"), as the pages print the help site.
QString platformWebsiteHost();
QString platformContactEmail();

} // namespace kelmar::core
