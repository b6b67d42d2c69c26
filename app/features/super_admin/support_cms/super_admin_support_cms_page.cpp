/*
 * Supplies the address and the navigation rule for an embedded site page. The base class is given
 * staffUrl as the source of the address and a factory that binds a site address into
 * decideNavigation. The address comes from the configuration and is either a web address ending in
 * the staff path or about:blank; the rule then keeps the view within one origin.
 */
#include "features/super_admin/support_cms/super_admin_support_cms_page.h"

#include "core/backend/backend_config.h"
#include "core/platform/url_launcher.h"

namespace kelmar::super_admin {

namespace {

using platform::NavigationDecision;

bool isWeb(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// An address without a port counts as using its scheme's usual one, so https with no port and
// https with port 443 compare equal.
int effectivePort(const QUrl &url) {
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443
                                                                                           : 80);
}

} // namespace

const QString SuperAdminSupportCmsPage::runtimeMissingText = QStringLiteral(
    "Blog & Article needs Microsoft Edge WebView2 to display inside this Windows app.");

QUrl SuperAdminSupportCmsPage::staffUrl() {
    QUrl site;
    try {
        site = core::BackendConfig::load().supportSiteUrl;
    } catch (...) {
        // A load that throws falls back to the environment alone.
        site = core::BackendConfig::fromEnvironment().supportSiteUrl;
    }
    if (site.isEmpty() || !site.isValid() || !isWeb(site) || site.host().isEmpty())
        return QUrl(QStringLiteral("about:blank"));
    QString path = site.path();
    // Trailing slashes go first, so "/help/" and "/help" both give "/help/staff" and a bare "/"
    // gives "/staff".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    site.setPath(path + QStringLiteral("/staff"));
    site.setQuery(QString());
    site.setFragment(QString());
    return site;
}

NavigationDecision SuperAdminSupportCmsPage::decideNavigation(const QUrl &site,
                                                              const QUrl &target) {
    if (!isWeb(target) || target.host().isEmpty())
        return NavigationDecision::Block;
    // With about:blank as the site this is false for any target, so each web link then goes to the
    // launcher.
    const bool sameOrigin = isWeb(site) &&
                            site.scheme().compare(target.scheme(), Qt::CaseInsensitive) == 0 &&
                            site.host().compare(target.host(), Qt::CaseInsensitive) == 0 &&
                            effectivePort(site) == effectivePort(target);
    if (sameOrigin)
        return NavigationDecision::Stay;
    platform::urlLauncher().open(target);
    return NavigationDecision::Block;
}

SuperAdminSupportCmsPage::SuperAdminSupportCmsPage(QWidget *parent)
    : EmbeddedSitePage(
          {QStringLiteral("supportCms"), QStringLiteral("Blog & Article"),
           QStringLiteral("Back to dashboard"), QStringLiteral("Refresh Blog & Article"),
           runtimeMissingText},
          &SuperAdminSupportCmsPage::staffUrl,
          [](const QUrl &site) -> platform::NavigationRule {
              return [site](const QUrl &target) {
                  return decideNavigation(site, target);
              };
          },
          parent) {
    setObjectName(QStringLiteral("SuperAdminSupportCmsPage"));
}

} // namespace kelmar::super_admin
