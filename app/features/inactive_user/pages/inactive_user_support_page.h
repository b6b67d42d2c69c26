// The paused-user support page ("Access Support"): tells a member whose own account is inactive
// that only the association administrator can reactivate it, and offers that administrator's
// e-mail and phone (else the association's). A refresh that finds the account active again
// takes the member to the role's dashboard; the only other way out is to log out. Built with the
// data to show at once (the dashboards), or none (the first-screen resolution), when it loads
// the data itself.
#pragma once

#include "features/inactive_user/models/inactive_user_support_data.h"

#include <QUrl>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace kelmar {

class MeetingsShell;

class InactiveUserSupportPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int headerRefreshWidth = 760;
    static constexpr int wideWidth = 1180;
    static constexpr int contactRowWidth = 920;

    explicit InactiveUserSupportPage(std::optional<InactiveUserSupportData> data = std::nullopt,
                                     QWidget *parent = nullptr);

    const std::optional<InactiveUserSupportData> &data() const { return m_data; }
    bool isLoading() const { return m_isLoading; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QString> &error() const { return m_error; }

    // "Secretary", "Treasurer", "Member", else "Association member".
    static QString readableRole(const QString &roleSlug);
    // The mailto: address with the ready-made subject and body, percent-encoded.
    static QUrl emailAddressFor(const InactiveUserSupportData &data);
    static QUrl phoneAddressFor(const InactiveUserSupportData &data);

    // Loads again; `silent` keeps the current content on screen.
    void loadData(bool silent = false);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load(bool silent);
    void render();
    QWidget *buildContent(const InactiveUserSupportData &data);
    QWidget *buildHero();
    QWidget *buildStatusStrip(const InactiveUserSupportData &data);
    QWidget *buildContactSection(const InactiveUserSupportData &data);
    QWidget *buildMeaningSection();
    QWidget *buildReassuranceSection();
    QCoro::Task<> logout();
    void launch(const QUrl &url, const QString &failureText);

    MeetingsShell *m_shell = nullptr;
    QPushButton *m_logoutButton = nullptr;
    QPushButton *m_refreshButton = nullptr;
    std::optional<InactiveUserSupportData> m_data;
    bool m_isLoading = false;
    bool m_isRefreshing = false;
    bool m_isLoggingOut = false;
    std::optional<QString> m_error;
    int m_layoutBand = -1;
};

} // namespace kelmar
