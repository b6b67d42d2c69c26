// Placeholder pages of the platform's web site under <backend>/site: the landing index (where
// confirmation and invitation links end), /site/reset-password/ (where a recovery link ends and
// the new password is set) and a plain page for every other address the client names (terms,
// privacy, blog, ...). No key is needed; the pages call the auth service with the publishable
// key, which is not a secret.
#pragma once

namespace kelmar::backend {

class Backend;

void installSitePages(Backend &backend);

} // namespace kelmar::backend
