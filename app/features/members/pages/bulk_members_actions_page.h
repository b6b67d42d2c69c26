// The administrator's page for acting on many members at once: the association's members page
// by page with search, status, role and sort filters, a selection, and the four bulk actions
// (mark inactive, reactivate and delete after a review sheet, CSV export directly), with the
// outcome in a banner above the filters.
#pragma once

#include "features/members/models/bulk_member_models.h"
#include "features/members/services/bulk_member_actions_service.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kelmar {

class MeetingsShell;

class BulkMembersActionsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 40;
    static constexpr std::chrono::milliseconds searchDebounce{350};

    explicit BulkMembersActionsPage(QWidget *parent = nullptr);
    ~BulkMembersActionsPage() override;

    // The banner text for a failure's text.
    static QString _friendlyError(const QString &failure);
    // The action's button label ("Mark Inactive", ...).
    static QString actionLabel(members::BulkMemberActionType action);
    // Whether the review sheet's confirmation is satisfied.
    static bool _canSubmit(members::BulkMemberActionType action, bool ticked, const QString &typed);
    // The pinned header's height at a window width: filters and toolbar from 920 px, else the
    // toolbar alone.
    static int _pinnedHeaderExtent(int width);

    const QList<members::BulkMemberRecord> &members() const { return m_members; }
    const QStringList &selection() const { return m_selection; }
    std::optional<QString> bannerText() const { return m_banner; }
    bool bannerIsError() const { return m_bannerError; }
    std::optional<QString> errorText() const { return m_error; }
    bool isFirstLoadRunning() const { return m_firstLoad; }

private:
    class ButtonRow;

    QCoro::Task<> _loadMembers(bool reset);
    void _onScroll();
    void _toggleMember(const QString &id);
    void _toggleSelectAllVisible();
    void _clearSelection();
    QCoro::Task<> _handleAction(members::BulkMemberActionType action);
    QCoro::Task<bool> _showReviewSheet(members::BulkActionValidationResult validation);
    void setBanner(const QString &text, bool error);
    void sync();
    void rebuildList();
    QWidget *memberRow(const members::BulkMemberRecord &record);
    // Places the filters, toolbar and action buttons for the page's width.
    void arrange();
    void resizeEvent(QResizeEvent *event) override;

    members::BulkMemberActionsService m_service;
    QList<members::BulkMemberRecord> m_members;
    QStringList m_selection;
    members::BulkMembersStatusFilter m_status = members::BulkMembersStatusFilter::all;
    std::optional<QString> m_role;
    members::BulkMembersSortOption m_sort = members::BulkMembersSortOption::name;
    bool m_firstLoad = true;
    bool m_nextPage = false;
    bool m_hasMore = false;
    std::optional<QString> m_error;
    std::optional<QString> m_associationName;
    int m_total = 0;
    int m_active = 0;
    int m_inactive = 0;
    QStringList m_roleOptions;
    std::optional<QString> m_banner;
    bool m_bannerError = false;
    std::optional<members::BulkMemberActionType> m_running;
    QTimer m_searchTimer;
    int m_lastScroll = 0;

    MeetingsShell *m_shell = nullptr;
    QToolButton *m_refresh = nullptr;
    QStackedWidget *m_states = nullptr;
    QWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_summary = nullptr;
    QWidget *m_bannerBox = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_statusBox = nullptr;
    QComboBox *m_roleBox = nullptr;
    QComboBox *m_sortBox = nullptr;
    QLabel *m_selectedCount = nullptr;
    QPushButton *m_selectVisible = nullptr;
    QPushButton *m_clearSelectionButton = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_actionBar = nullptr;
    ButtonRow *m_toolbarRow = nullptr;
    ButtonRow *m_actionRow = nullptr;
    QWidget *m_pinned = nullptr;
    QWidget *m_filters = nullptr;
    QBoxLayout *m_filtersRow = nullptr;
    QVBoxLayout *m_inner = nullptr;
    int m_arrangedFor = -1; // the width class last arranged for
    QList<QPair<members::BulkMemberActionType, QPushButton *>> m_actionButtons;
    QPushButton *m_clearButton = nullptr;
};

} // namespace kelmar
