// The state behind the financial reports views: the bundle on screen, the range of the next
// load, whether a load runs, the last error and the member of the insight card. The newest load
// alone stores its result; the last bundle of each signed-in user stays in a process-wide cache
// (kept over sign-out, keyed by user) so that a re-opened view shows it at once. The operations
// the views drive are virtual so that a double can stand in.
#pragma once

#include "features/financial_reports/models/financial_report_export_kind.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelmar::financial_reports {

class FinancialReportsController : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<FinancialReportsBundle>(FinancialReportFilters)>;
    // The signed-in user's id, empty when nobody is signed in.
    using UserId = std::function<QString()>;

    // Without arguments: the reports service and the process-wide session.
    explicit FinancialReportsController(QObject *parent = nullptr);
    FinancialReportsController(Loader loader, UserId userId, QObject *parent = nullptr);

    const std::optional<FinancialReportsBundle> &bundle() const { return m_bundle; }
    bool isLoading() const { return m_isLoading; }
    const QString &error() const { return m_error; }
    const FinancialReportFilters &filters() const { return m_filters; }
    const std::optional<QString> &selectedMemberId() const { return m_selectedMemberId; }
    std::optional<MemberFinancialInsight> selectedMemberInsight() const;

    // Shows the signed-in user's cached bundle, then reloads it (quietly when one was cached).
    virtual QCoro::Task<> bootstrap();
    QCoro::Task<> load(bool silent = false);
    QCoro::Task<> refresh();
    QCoro::Task<> updateRange(FinancialReportDateRange range);
    void selectMember(const QString &memberId);
    // The saved file's path; none when cancelled, not permitted or failed (see error()).
    // Nothing, changing nothing, without a bundle the viewer may export.
    virtual QCoro::Task<std::optional<QString>> exportReport(FinancialReportExportKind kind);
    bool isExporting() const { return m_isExporting; }
    // Grows whenever another bundle is held (not for a load that finds the same one), so that
    // a view rebuilds only then.
    quint64 bundleRevision() const { return m_bundleRevision; }

    // Forgets every user's cached bundle (tests).
    static void clearCacheForTests();

signals:
    void changed();

protected:
    void setState(std::optional<FinancialReportsBundle> bundle, bool loading, QString error) {
        m_bundle = bundle;
        ++m_bundleRevision;
        m_isLoading = loading;
        m_error = std::move(error);
        emit changed();
    }

private:
    Loader m_loader;
    UserId m_userId;
    std::optional<FinancialReportsBundle> m_bundle;
    FinancialReportFilters m_filters;
    bool m_isLoading = false;
    bool m_isExporting = false;
    QString m_error;
    std::optional<QString> m_selectedMemberId;
    quint64 m_requests = 0;
    quint64 m_bundleRevision = 0;
};

} // namespace kelmar::financial_reports
