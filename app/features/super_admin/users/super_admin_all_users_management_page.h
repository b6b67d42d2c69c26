// The console page "All Users": every user who belongs to an association, 24 to a page, with the
// search (380 ms pause on the clock seam), filter and sort, the analytics of the page shown,
// ticked users for bulk actions, one user's details with the moderation actions, and the pager.
// All reads and writes go through SuperAdminUserService and its providers.
//
// Object names: "SuperAdminAllUsersManagementPage", "allUsersCenter", "usersLoading",
// "usersFailure" (with "usersRetry"), "usersSearch", "usersFilter", "usersSort",
// "analytic_<label>", "bulkBar" ("bulkCount", "bulkActivate", "bulkSuspend", "bulkNotice",
// "bulkExport", "bulkClear"), "usersEmpty", "userCard" (property "userId", "selected"; its
// "userTick"), "selectUserHint", "userDetails" ("detailsLoading", "detailsFailure" with
// "detailsRetry", "tile_<label>", "action_<label>", "openAssociationCenter",
// "riskSignal", "activityRow", "trailRow"), "pagePrevious", "pageNext", "pageLabel",
// "reasonDialog" ("reasonText", "reasonCancel", "reasonConfirm"), "noticeDialog"
// ("noticeTitle", "noticeMessage", "noticeCancel", "noticeSend").
#pragma once

#include "core/providers/subscription.h"
#include "features/super_admin/users/super_admin_user_models.h"
#include "features/super_admin/users/super_admin_users_ui.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QLineEdit;
class QNetworkAccessManager;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::super_admin {

class AllUsersCenter final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchPause{380};
    static constexpr int kWideFrom = 760;

    explicit AllUsersCenter(bool compact, QWidget *parent = nullptr);
    ~AllUsersCenter() override;

    SuperAdminUserQuery _query() const;
    void _onSearchChanged(const QString &text);
    void _toggleSelected(const QString &userId, bool ticked);
    void _refreshCurrent();
    QCoro::Task<> _bulkStatus(QString status);
    QCoro::Task<> _bulkNotice(QList<SuperAdminUserSummary> users);
    void _export(const QList<SuperAdminUserSummary> &users);
    void setFilter(SuperAdminUserFilter filter);
    void setSort(const QString &sort);
    void setPage(int page);
    void selectUser(const QString &userId);
    void setCompact(bool compact);

    const QStringList &selectedIds() const { return m_selectedIds; }
    std::optional<QString> selectedUserId() const { return m_selectedUserId; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void watchQuery();
    void sync();
    QWidget *buildData(const SuperAdminUsersPageResult &result);
    QWidget *buildAnalytics(const QList<SuperAdminUserSummary> &users);
    QWidget *buildToolbar();
    QWidget *buildBulkBar(const QList<SuperAdminUserSummary> &users);
    QWidget *buildCard(const SuperAdminUserSummary &user);
    QWidget *buildPager(bool hasMore);
    // The selected user's details, the hint on a wide window, or nothing.
    QWidget *detailsPanel();

    bool m_compact;
    bool m_wide = true;
    QStringList m_selectedIds;
    QPointer<QObject> m_searchDebounce;
    QString m_typed;
    QString m_search;
    int m_page = 0;
    SuperAdminUserFilter m_filter = SuperAdminUserFilter::all;
    QString m_sort = QStringLiteral("newest");
    std::optional<QString> m_selectedUserId;
    bool m_searchFocused = false;
    core::Subscription m_watch;
    PullToRefresh *m_body;
    QLineEdit *m_searchInput = nullptr;
    QWidget *m_detailsHost = nullptr;
    QHash<QString, QWidget *> m_cards;
    QNetworkAccessManager *m_network;
};

class SuperAdminAllUsersManagementPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 768;
    explicit SuperAdminAllUsersManagementPage(QWidget *parent = nullptr);
    AllUsersCenter *center() const { return m_center; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    AllUsersCenter *m_center;
};

} // namespace kelmar::super_admin
