// The treasurer's report export sheet, opened as a bottom sheet by "Generate Report": the seven
// CSV exports of the financial reports, each run through the sheet's own reports controller, one
// at a time; a saved file is confirmed by a snack bar, a failure shows in the banner.
//
// Object names: "treasurerReportExportSheet", "exportSheetClose", "exportSheetBanner" (text
// "exportSheetBannerText"), "exportSheetSpinner", tiles "reportExportTile" with the property
// "kind" (the option's index) and children "reportExportTileBusy".
#pragma once

#include "features/financial_reports/controllers/financial_reports_controller.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kelmar::treasurer {

struct ReportExportOption {
    financial_reports::FinancialReportExportKind kind;
    QString title;
    QString description;
    QString icon;
    QColor accentColor;
};

class TreasurerReportExportSheet final : public QFrame {
    Q_OBJECT
public:
    static const QList<ReportExportOption> &options();
    // Makes the sheet's controller; tests install a double.
    static std::function<financial_reports::FinancialReportsController *()> &controllerFactory();
    // The banner's text: `error` without its first "Exception: ".
    static QString bannerText(const QString &error);

    explicit TreasurerReportExportSheet(QWidget *parent = nullptr);
    ~TreasurerReportExportSheet() override;

    std::optional<financial_reports::FinancialReportExportKind> activeExport() const {
        return _activeExport;
    }
    financial_reports::FinancialReportsController *controller() const { return _controller.get(); }
    QWidget *tile(financial_reports::FinancialReportExportKind kind) const;
    bool isTileEnabled(financial_reports::FinancialReportExportKind kind) const;

    QCoro::Task<> _export(ReportExportOption option);

private:
    void sync();

    // Shared with a running export, which finishes writing its file after the sheet closed.
    std::shared_ptr<financial_reports::FinancialReportsController> _controller;
    std::optional<financial_reports::FinancialReportExportKind> _activeExport;
    QLabel *m_banner;
    QWidget *m_spinner;
    QWidget *m_list;
    QList<QWidget *> m_tiles;
};

} // namespace kelmar::treasurer
