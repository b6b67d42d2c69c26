// A page that shows one site in the embedded web view, under a title bar with a back button and
// a refresh button, with a progress indicator until the view first moves or its set-up ends.
// When the web view cannot start, the page shows the text it is given for that instead. The
// engine starts only once the page is shown; closing the page disposes of it.
#pragma once

#include "core/platform/web_view_controller.h"

#include <QMetaObject>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QStackedLayout;

namespace kelmar::core {

class EmbeddedSitePage : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString objectPrefix; // object names: <prefix>Title, <prefix>BackButton, ...
        QString title;
        QString backTooltip;
        QString refreshTooltip;
        QString runtimeMissing; // shown for every failure of the set-up
    };

    // `address` is asked once, when the set-up loads the site; `rule` (may be empty) decides the
    // view's navigations from then on.
    EmbeddedSitePage(Texts texts, std::function<QUrl()> address,
                     std::function<platform::NavigationRule(const QUrl &)> rule = {},
                     QWidget *parent = nullptr);
    ~EmbeddedSitePage() override;

    bool isLoading() const { return m_isLoading; }
    QString errorText() const { return m_error; }
    bool hasController() const { return m_controller != nullptr; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _initializeWindowsWebView();
    void _reload();
    void sync();

    Texts m_texts;
    std::function<QUrl()> m_address;
    std::function<platform::NavigationRule(const QUrl &)> m_rule;
    std::unique_ptr<platform::WebViewController> m_controller;
    QMetaObject::Connection m_urlSubscription;
    bool m_isLoading = true;
    QString m_error;
    bool m_started = false;

    QStackedLayout *m_body = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_blank = nullptr;
    QWidget *m_viewHost = nullptr;
    QWidget *m_progress = nullptr;
};

} // namespace kelmar::core
