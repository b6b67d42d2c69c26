// The details of one user in the all users center, watched while the panel lives: header,
// the six figures, the moderation actions (three to a row from 620 pixels), the association,
// risk signals, recent activity and the moderation trail.
#pragma once

#include "core/providers/subscription.h"
#include "features/super_admin/users/super_admin_user_models.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QGridLayout;
class QNetworkAccessManager;
class QPushButton;
class QVBoxLayout;

namespace kelmar::super_admin {

class UserDetailsPanel final : public QWidget {
public:
    // `host` shows the snack bars; `refresh` runs after an action that changed the user.
    UserDetailsPanel(QString userId, bool compact, QWidget *host, std::function<void()> refresh,
                     QNetworkAccessManager *network);

    QCoro::Task<> _status(SuperAdminUserSummary user, QString status);
    QCoro::Task<> _verify(SuperAdminUserSummary user, bool verified);
    QCoro::Task<> _notice(SuperAdminUserSummary user);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void build(const SuperAdminUserDetails &details);
    void layoutActions(int perRow);

    QPointer<QWidget> m_host;
    QString m_userId;
    bool m_compact;
    std::function<void()> m_refresh;
    QNetworkAccessManager *m_network;
    QVBoxLayout *m_layout;
    core::Subscription m_watch;
    QWidget *m_actions = nullptr;
    QGridLayout *m_actionGrid = nullptr;
    QList<QPushButton *> m_actionButtons;
    int m_actionsPerRow = 0;
};

} // namespace kelmar::super_admin
