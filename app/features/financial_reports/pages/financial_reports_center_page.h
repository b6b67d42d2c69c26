// The financial reports centre of an association: the reporting hub with its range chips and
// headline metrics, then one section per report, each with its CSV export for the roles that may
// export. The page shows its controller's state and rebuilds the report only when another bundle
// is held, the member or the width class changes.
#pragma once

#include "features/financial_reports/controllers/financial_reports_controller.h"
#include "features/financial_reports/pages/financial_report_widgets.h"

#include "core/widgets/pull_to_refresh.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QComboBox;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kelmar {
class MeetingsShell;
} // namespace kelmar

namespace kelmar::financial_reports {

class FinancialReportsCenterPage final : public QWidget {
    Q_OBJECT
public:
    explicit FinancialReportsCenterPage(QWidget *parent = nullptr);
    // With a controller of the caller's (tests give one on a stand-in loader).
    explicit FinancialReportsCenterPage(std::shared_ptr<FinancialReportsController> controller,
                                        QWidget *parent = nullptr);
    ~FinancialReportsCenterPage() override;

    static QString exportMenuText(FinancialReportExportKind kind);
    static QString sectionActionText(FinancialReportExportKind kind);

    FinancialReportsController &controller() const { return *m_controller; }
    std::shared_ptr<FinancialReportsController> sharedController() const { return m_controller; }
    ReportsWidthClass widthClass() const { return m_widthClass; }
    QToolButton *exportButton() const { return m_exportButton; }
    QMenu *exportMenu() const { return m_exportMenu; }
    QToolButton *refreshButton() const { return m_refreshButton; }
    // Whether pressing the export button opens the menu.
    bool canOpenExportMenu() const;
    // The pull-to-refresh control around the report (compact windows only), else null.
    PullToRefresh *pullToRefresh() const { return m_pull; }

    QCoro::Task<> _export(FinancialReportExportKind kind);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void syncActions();
    // The report: its first screen (the hero and the overview), and unless `firstScreenOnly` the
    // sections below it, which addSectionsBelow adds to a first screen afterwards.
    QWidget *buildReport(const FinancialReportsBundle &bundle, bool firstScreenOnly = false);
    void addSectionsBelow(QWidget *content, const FinancialReportsBundle &bundle);
    static void withoutShadowsWhenAnimated(QWidget *content, const ReportViewContext &view);
    ReportViewContext viewOf(const FinancialReportsBundle &bundle) const;
    std::function<void()> exportAction(const FinancialReportsBundle &bundle,
                                       FinancialReportExportKind kind);
    QWidget *buildRangeSelector();
    QWidget *buildMemberSection(const ReportViewContext &view, const FinancialReportsBundle &b);

    struct Shown {
        int state = -1;
        quint64 revision = 0;
        ReportsWidthClass widthClass = ReportsWidthClass::wide;
        std::optional<QString> member;
        FinancialReportDatePreset preset = FinancialReportDatePreset::thisMonth;
        QString error;
        friend bool operator==(const Shown &, const Shown &) = default;
    };

    std::shared_ptr<FinancialReportsController> m_controller;
    MeetingsShell *m_shell = nullptr;
    QToolButton *m_exportButton = nullptr;
    QMenu *m_exportMenu = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QPointer<PullToRefresh> m_pull;
    QPointer<QScrollArea> m_scroll;
    ReportsWidthClass m_widthClass = ReportsWidthClass::wide;
    Shown m_shown;
    QString m_reportedError;
    bool m_buildAfterTurn = false;
};

} // namespace kelmar::financial_reports
