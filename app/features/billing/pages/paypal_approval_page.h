// The embedded checkout page: a full page whose top bar shows the title and whose body is an
// embedded browser on the hosted checkout (or onboarding) address, with a progress indicator
// until the browser has started and been told to load it. It closes itself with true when the
// browser reaches the backend's own billing return address for its provider with status
// "success", with false for any other status; the back arrow closes it without a value. When the
// browser cannot start it says so and offers the runtime download; then only the back arrow
// closes it.
#pragma once

#include "core/platform/web_view_controller.h"

#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace kelmar {

class MeetingsShell;

class PayPalApprovalPage : public QWidget {
    Q_OBJECT
public:
    static constexpr char returnPath[] = "/functions/v1/billing-return";

    PayPalApprovalPage(QUrl address, QString providerKey, QString title, QWidget *parent = nullptr);
    ~PayPalApprovalPage() override;

    // What reaching `url` means for a page of `providerKey`: true or false to close with, none
    // to stay. Only addresses of `backendOrigin` (scheme, host and port) count.
    static std::optional<bool> returnResult(const QUrl &url, const QString &providerKey,
                                            const QUrl &backendOrigin);
    // The address of the backend this build talks to.
    static QUrl backendOrigin();

    bool isLoading() const { return m_loading; }
    bool isUnavailable() const { return m_unavailable; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> start();
    void onUrlChanged(const QUrl &url);
    void close(bool result);

    QUrl m_address;
    QString m_providerKey;
    MeetingsShell *m_shell = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_failure = nullptr;
    std::unique_ptr<platform::WebViewController> m_controller;
    bool m_started = false;
    bool m_loading = true;
    bool m_unavailable = false;
    bool m_closed = false;
};

} // namespace kelmar
