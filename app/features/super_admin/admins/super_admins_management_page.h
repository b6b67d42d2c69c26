// The console page "Super Admins": the staff directory 20 to a page with its search (380 ms
// pause), filter, the four counters of the page shown, the row actions the signed-in staff
// member may take (resend the set-up mail, change the level, delete) and the invitation.
//
// Object names: "SuperAdminsManagementPage", "directorySearch", "directoryFilter",
// "addSuperAdminButton", "directoryFailure" (with "directoryRetry"), "directoryEmpty",
// "adminTile" (property "recordId"; its actions "resendSetupButton", "changeRoleButton",
// "deleteAdminButton"), "metric_<label>", "pagePrevious", "pageNext", "pageLabel",
// "roleDialog" ("roleLevel", "roleSave"), "deleteDialog" ("deleteReason", "deleteConfirm",
// "deleteAccount").
#pragma once

#include "core/providers/subscription.h"
#include "features/super_admin/admins/super_admin_directory_models.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::super_admin {

class SuperAdminsManagementPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchPause{380};
    static constexpr int kCompactBelow = 768;

    explicit SuperAdminsManagementPage(QWidget *parent = nullptr);
    ~SuperAdminsManagementPage() override;

    SuperAdminDirectoryQuery _query() const;
    void _onSearch(const QString &text);
    void setFilter(SuperAdminDirectoryFilter filter);
    void setPage(int page);
    void refetch();

    QCoro::Task<> _openCreatePage(bool canCreateOwner);
    QCoro::Task<> _updateRole(SuperAdminDirectoryRecord record);
    QCoro::Task<> _resendPasswordSetup(SuperAdminDirectoryRecord record);
    QCoro::Task<> _confirmDelete(SuperAdminDirectoryRecord record);

    // "Last signed in Mar 3, 2026 • 9:05 AM", "Last active ...", "Added ...", or
    // "Activity has not been recorded yet".
    static QString activityLine(const SuperAdminDirectoryRecord &record);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void watchQuery();
    void sync();
    QWidget *buildData(const SuperAdminDirectoryResult &result);
    QWidget *buildTile(const SuperAdminDirectoryRecord &record,
                       const SuperAdminDirectoryResult &result);

    QString m_search;
    int m_page = 0;
    SuperAdminDirectoryFilter m_filter = SuperAdminDirectoryFilter::all;
    QPointer<QObject> m_searchTimer;
    core::Subscription m_watch;
    PullToRefresh *m_body;
    QLineEdit *m_searchInput = nullptr;
    QComboBox *m_filterInput = nullptr;
    bool m_compact = false;
    QString m_typed;
};

} // namespace kelmar::super_admin
