// The staff area of the platform's support site ("Blog & Article") inside the console, in the
// embedded web view. The view keeps to the support site: links elsewhere open in the system
// browser. When the web view cannot start, the page says what is missing instead.
#pragma once

#include "core/platform/web_view_controller.h"
#include "core/widgets/embedded_site_page.h"

#include <QString>
#include <QUrl>

namespace kelmar::super_admin {

class SuperAdminSupportCmsPage final : public core::EmbeddedSitePage {
    Q_OBJECT
public:
    static const QString runtimeMissingText;

    // The /staff page of the configured support site (KELMAR_SUPPORT_SITE_URL or the config
    // file's support_site_url); about:blank when none is configured.
    static QUrl staffUrl();
    // Where a navigation to `target` from inside the view goes, given the support site's address:
    // the site's own origin stays in the view; a web address elsewhere is handed to the URL
    // launcher and dropped from the view; anything else (scripts, files, other schemes) is
    // dropped.
    static platform::NavigationDecision decideNavigation(const QUrl &site, const QUrl &target);

    explicit SuperAdminSupportCmsPage(QWidget *parent = nullptr);
};

} // namespace kelmar::super_admin
