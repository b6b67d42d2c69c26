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

class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class QVBoxLayout;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::super_admin {

class UserCard;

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
    // The page's frame (header, analytics, toolbar, list, details and pager), built once per
    // layout (compact, wide) and filled on every change; only the loading and failure states,
    // the bulk bar, the empty text and the details of another user are made anew.
    void buildFrame();
    void fill(const SuperAdminUsersPageResult &result);
    void fillAnalytics(const QList<SuperAdminUserSummary> &users);
    void fillCards(const QList<SuperAdminUserSummary> &users);
    void showTransient(QWidget *state);
    QWidget *buildAnalytics();
    QWidget *buildToolbar();
    QWidget *buildBulkBar(const QList<SuperAdminUserSummary> &users);
    QWidget *buildPager();
    // Shows the selected user's details, the hint on a wide window, or nothing; the panel of a
    // user already shown stays.
    void showDetails();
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
    QNetworkAccessManager *m_network;
    // The frame and the layout it was built for.
    QWidget *m_content = nullptr;
    bool m_frameCompact = false;
    bool m_frameWide = true;
    QWidget *m_data = nullptr;
    QPointer<QWidget> m_transient;
    QList<QLabel *> m_analyticValues;
    QLineEdit *m_searchInput = nullptr;
    QComboBox *m_filterBox = nullptr;
    QComboBox *m_sortBox = nullptr;
    QVBoxLayout *m_dataLayout = nullptr;
    QPointer<QWidget> m_bulkBar;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QPointer<QWidget> m_empty;
    QList<UserCard *> m_cardPool;
    QHash<QString, UserCard *> m_cards;
    QWidget *m_detailsHost = nullptr;
    QPointer<QWidget> m_details;
    std::optional<QString> m_detailsUserId;
    QLabel *m_pageLabel = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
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
