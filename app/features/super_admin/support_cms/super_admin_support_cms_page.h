// The staff area of the platform's support site ("Blog & Article") inside the console, in the
// embedded web view. The view keeps to the support site: links elsewhere open in the system
// browser. When the web view cannot start, the page says what is missing instead.
#pragma once

#include "core/platform/web_view_controller.h"

#include <QMetaObject>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QStackedWidget;

namespace kelmar::super_admin {

class SuperAdminSupportCmsPage final : public QWidget {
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
    ~SuperAdminSupportCmsPage() override;

    bool isLoading() const { return m_isLoading; }
    QString errorText() const { return m_error; }
    bool hasController() const { return m_controller != nullptr; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _initializeWindowsWebView();
    void _reload();
    void sync();

    std::unique_ptr<platform::WebViewController> m_controller;
    QMetaObject::Connection m_urlSubscription;
    bool m_isLoading = true;
    QString m_error;
    bool m_started = false;

    QStackedWidget *m_body = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_blank = nullptr;
    QWidget *m_viewHost = nullptr;
    QWidget *m_progress = nullptr;
};

} // namespace kelmar::super_admin
