// The console's associations centre: six platform figures, search, filter and sort over the
// whole loaded list on the client, at most twelve cards, and the selected association's details
// with its health figures, the staff action panel, members, flags and timeline. The page writes
// nothing itself; its action panel asks the association service and reloads what changed.
//
// Object names: "SuperAdminAssociationsManagementPage", "SuperAdminAssociationsCenterPage",
// "associationsLoading", "associationsError" (with "associationsRetry"), "analyticsStrip" (its
// cards "stat_<label>" with "statValue"), "associationSearch", "associationSearchClear",
// "associationFilter", "associationSort", "associationList", "associationCard" (property
// "associationId", "selected"), "associationsEmpty", "detailsPanel", "detailsLoading",
// "detailsError" (with "detailsRetry"), "emptyDetails", "healthGrid" (cards "stat_<label>"),
// "memberRow", "flagRow", "timelineRow", "noFlags", "noTimeline", "actionPanel" with
// "reactivateButton", "flagButton", "suspendButton", "complianceReviewButton",
// "deleteAssociationButton"; "reasonDialog" ("reasonField", "reasonCancel", "reasonConfirm"),
// "deleteAssociationDialog" ("deleteNameField", "deleteReasonField", "deleteCancel",
// "deletePermanently").
#pragma once

#include "core/providers/notifier_provider.h"
#include "core/providers/provider_family.h"
#include "core/providers/subscription.h"
#include "features/super_admin/associations/super_admin_association_models.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QVBoxLayout;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::super_admin {

// True while a deletion of that association runs, for every panel that shows it.
extern const core::ProviderFamily<core::StateProvider<bool>, QString>
    _associationDeletionInProgressProvider;

class SuperAdminAssociationsCenterPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kVisibleCards = 12;
    static constexpr int kWideStrip = 760;

    explicit SuperAdminAssociationsCenterPage(bool compact, QWidget *parent = nullptr);
    ~SuperAdminAssociationsCenterPage() override;

    bool compact() const { return m_compact; }
    void setCompact(bool compact);

    QString query() const { return m_query; }
    SuperAdminAssociationFilter filter() const { return m_filter; }
    std::optional<QString> selectedId() const { return m_selectedId; }
    void setQuery(const QString &query);
    void setFilter(SuperAdminAssociationFilter filter);
    void setSortKey(const QString &sortKey);
    void select(const QString &associationId);

    // Reloads the list and, with a selection, its details; the selection stays.
    void _refreshSelection();
    // After a deletion: no selection, then the list again (the next data selects anew).
    void _clearSelectionAfterDelete();

    static QList<SuperAdminAssociationSummary>
    _applyFilters(const QList<SuperAdminAssociationSummary> &all, const QString &query,
                  SuperAdminAssociationFilter filter, const QString &sortKey);
    // Whole cents of US dollars: "$1,234.50", "$1,234", "-$5".
    static QString _money(qint64 cents);
    // Whole cents in the association's currency: "€1,234.50", "$-1,234.00", "XOF 1,000.00".
    static QString _moneyFor(const QString &code, qint64 cents);
    static QString _currencySymbol(const QString &code);
    static QString _human(const QString &value);
    static QString _date(const std::optional<QDateTime> &at);
    static QColor statusColor(const QString &platformStatus);

private:
    void applyCompact();
    void sync();
    void syncData(const QList<SuperAdminAssociationSummary> &all);
    QWidget *buildToolbar();
    void rebuildList(const QList<SuperAdminAssociationSummary> &shown);
    QWidget *buildCard(const SuperAdminAssociationSummary &summary);
    // The list again from the provider's current value, filtered and sorted as now shown.
    void relist();
    void dropCards();
    void placeDetails();

    bool m_compact;
    SuperAdminAssociationFilter m_filter = SuperAdminAssociationFilter::all;
    QString m_sortKey = QStringLiteral("newest");
    QString m_query;
    std::optional<QString> m_selectedId;

    core::Subscription m_watch;
    PullToRefresh *m_body = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_data = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_strip = nullptr;
    QVBoxLayout *m_dataLayout = nullptr;
    QBoxLayout *m_split = nullptr;
    QWidget *m_toolbar = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_more = nullptr;
    QHash<QString, QWidget *> m_cards;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QWidget> m_details;
    QString m_detailsFor;
};

class SuperAdminAssociationsManagementPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 768;
    explicit SuperAdminAssociationsManagementPage(QWidget *parent = nullptr);
    SuperAdminAssociationsCenterPage *center() const { return m_center; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    SuperAdminAssociationsCenterPage *m_center;
};

} // namespace kelmar::super_admin
