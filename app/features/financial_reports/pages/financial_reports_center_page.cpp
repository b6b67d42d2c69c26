#include "features/financial_reports/pages/financial_reports_center_page.h"

namespace kelmar::financial_reports {

FinancialReportsCenterPage::FinancialReportsCenterPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Financial Reports"), parent) {
    setObjectName(QStringLiteral("FinancialReportsCenterPage"));
}

} // namespace kelmar::financial_reports
