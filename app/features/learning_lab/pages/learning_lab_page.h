// The platform's blog ("Learning Lab") inside the application, in the embedded web view. Opened
// from the dashboards' sidebars and quick actions with `LearningLabPage::open`. When the web
// view cannot start, the page says what is missing instead.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace kelmar {

namespace platform {
class WebViewController;
}

class LearningLabPage final : public QWidget {
    Q_OBJECT
public:
    static const QString runtimeMissingText;

    // Pushes the page on the navigator holding `context` and completes when it is popped; does
    // nothing when `context` is gone or in no navigator.
    static QCoro::Task<> open(QPointer<QWidget> context);

    // The blog of the configured public web site (KELMAR_SITE_URL or the config file).
    static QUrl blogUrl();

    explicit LearningLabPage(QWidget *parent = nullptr);
    ~LearningLabPage() override;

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

    QStackedLayout *m_body = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_blank = nullptr;
    QWidget *m_viewHost = nullptr;
    QWidget *m_progress = nullptr;
    QToolButton *m_refresh = nullptr;
};

} // namespace kelmar
