// The member pages the dashboards open: the administrator's member directory, the member list
// of the other roles, and the association's activity log with its "Announce" action.
#pragma once

#include "features/members/models/member_model.h"
#include "features/members/pages/add_member_page.h"
#include "features/members/pages/pending_requests_page.h"

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::members {

// The administrator's member directory: every member of the association, active or not, 20 at
// a time, searched, filtered and sorted by the backend, with the ways to add, import, edit,
// view, chat with, assign roles to and act in bulk on members. The last two need a plan tier.
class MembersIndexPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;
    static constexpr int wideWidth = 900;
    static constexpr std::chrono::milliseconds searchDebounce{500};

    explicit MembersIndexPage(QWidget *parent = nullptr);
    ~MembersIndexPage() override;

    // Empties the process-wide first-page cache (after a bulk change).
    static void clearCache();
    // "Association Admin", ..., the slug with its first letter upper-cased for others.
    static QString _getRoleDisplay(const QString &slug);

    const QList<QJsonObject> &rows() const { return m_rows; }
    int total() const { return m_total; }
    bool isLoading() const { return m_loading; }
    const QMap<QString, QVariant> &filters() const { return m_filters; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _fetchMembers(bool append = false, bool silent = false);
    QCoro::Task<> _loadMore();
    void _onScroll();
    void _onSearchChanged();
    void _applyFilter(const QString &key, const QVariant &value);
    void reloadFirstPage();
    // A pull on the grid or list: the first page again, awaited while the ring spins.
    QCoro::Task<> _pullRefresh();
    QCoro::Task<> _guardMemberDirectoryAction(QString label, std::function<QWidget *()> page);
    QCoro::Task<> _showMobileFilters();
    void _navigateToChat(const QJsonObject &row);
    // With `reloadWhenBack`, the list is read again once the page has gone.
    void push(QWidget *page, bool reloadWhenBack = false);
    QCoro::Task<> reloadAfter(QCoro::Task<QVariant> route);
    void sync();
    void syncLocks();
    QWidget *memberCard(const QJsonObject &row, bool wide);
    bool initialFilters() const;

    QList<QJsonObject> m_rows;
    int m_total = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    std::optional<QString> m_error;
    std::optional<QString> m_userId;
    QMap<QString, QVariant> m_filters;
    int m_currentPage = 1;
    int m_loadSerial = 0;
    bool m_wide = true;
    QTimer m_debounce;

    QWidget *m_wideBar = nullptr;
    QWidget *m_actionRow = nullptr;
    QWidget *m_bottomBar = nullptr;
    QToolButton *m_filterButton = nullptr;
    QToolButton *m_homeButton = nullptr;
    QLineEdit *m_search = nullptr;
    QString m_sheetSearchText;
    QComboBox *m_status = nullptr;
    QComboBox *m_role = nullptr;
    QComboBox *m_sort = nullptr;
    QComboBox *m_order = nullptr;
    QList<QToolButton *> m_lockedRoles;
    QList<QToolButton *> m_lockedBulk;
    QStackedWidget *m_body = nullptr;
    PullToRefresh *m_pull = nullptr;
    QScrollArea *m_scroll = nullptr; // the pull's
};

// The member list of the association's other roles: its active members, filtered as the user
// types by name, phone or location; a tap opens a member's community profile.
class MembersPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds transition{500};

    explicit MembersPage(QWidget *parent = nullptr);
    ~MembersPage() override;

    // The members whose name, phone or location contains `text` in any letter case.
    static QList<MemberModel> filterMembers(const QList<MemberModel> &members, const QString &text);
    // Two letters of the first two words, else the first letter, else "U".
    static QString _getInitials(const QString &fullName);

    const QList<MemberModel> &shownMembers() const { return m_shown; }
    bool isLoading() const { return m_loading; }

private:
    QCoro::Task<> _loadMembers(bool silent = false);
    void _searchMembers(const QString &text);
    void sync();
    void buildRows();

    QString m_userId;
    QList<MemberModel> m_all;
    QList<MemberModel> m_shown;
    bool m_loading = true;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_body = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// The association's whole activity log, newest first, twenty entries at a time; an officer may
// republish an entry as an announcement that notifies every user of the association.
class AllActivitiesPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;

    explicit AllActivitiesPage(QWidget *parent = nullptr);
    ~AllActivitiesPage() override;

    const QList<QJsonObject> &entries() const { return m_entries; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_loading; }
    const QSet<QString> &announcedIds() const { return m_announced; }

private:
    QCoro::Task<> _loadData(bool silent = false);
    QCoro::Task<> _fetchActivities(bool refresh);
    QCoro::Task<> _loadAnnouncedIds();
    void _onScroll();
    QCoro::Task<> _loadMoreActivities();
    QCoro::Task<> _announceActivity(QJsonObject entry);
    void sync();
    QWidget *entryCard(const QJsonObject &entry);

    QList<QJsonObject> m_entries;
    QSet<QString> m_announced;
    QSet<QString> m_announcing;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    std::optional<QString> m_associationId;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};

} // namespace kelmar::members
