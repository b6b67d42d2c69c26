/*
 * Shows the blog in an embedded web page widget and works out its address from the configured
 * site. Opening pushes a new page on the navigator around the given widget, and the base class
 * receives blogUrl as a function, not as a finished address.
 */
#include "features/learning_lab/pages/learning_lab_page.h"

#include "core/backend/backend_config.h"
#include "core/navigation/app_navigator.h"

namespace kelmar {

const QString LearningLabPage::runtimeMissingText = QStringLiteral(
    "Learning Lab needs Microsoft Edge WebView2 to display inside this Windows app.");

QCoro::Task<> LearningLabPage::open(QPointer<QWidget> context) {
    if (!context)
        co_return;
    core::AppNavigator *navigator = core::AppNavigator::of(context);
    if (!navigator)
        co_return;
    // Created only after a navigator was found, so that the page has somewhere to go.
    auto pushed = navigator->push(new LearningLabPage);
    co_await pushed;
}

QUrl LearningLabPage::blogUrl() {
    QUrl site;
    try {
        site = core::BackendConfig::load().siteUrl;
    } catch (...) {
        // If loading the configuration throws, the environment alone supplies the site.
        site = core::BackendConfig::fromEnvironment().siteUrl;
    }
    if (site.isEmpty() || !site.isValid())
        return QUrl(QStringLiteral("about:blank"));
    // Trailing slashes are removed before the suffix is added: "/en//" becomes "/en/blog/", and an
    // empty path becomes "/blog/".
    QString path = site.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    site.setPath(path + QStringLiteral("/blog/"));
    return site;
}

LearningLabPage::LearningLabPage(QWidget *parent)
    : EmbeddedSitePage({QStringLiteral("learningLab"), QStringLiteral("Learning Lab"),
                        QStringLiteral("Back"), QStringLiteral("Refresh Learning Lab"),
                        runtimeMissingText},
                       &LearningLabPage::blogUrl, {}, parent) {
    setObjectName(QStringLiteral("LearningLabPage"));
}

} // namespace kelmar
