/*
 * Turns a tapped label into a page or the report export sheet. The texts in actionList and the
 * comparisons in dispatch must stay identical, because a label that matches no branch does
 * nothing.
 */
#include "features/treasurer/widgets/quick_actions.h"

#include "core/navigation/app_navigator.h"
#include "features/documents/pages/documents_pages.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/treasurer/widgets/treasurer_report_export_sheet.h"

namespace kelmar::treasurer {

QList<dashboards::QuickAction> QuickActions::actionList() {
    return {
        {QStringLiteral("payments"), QStringLiteral("Record Payment"), QColor("#7C3AED")},
        {QStringLiteral("add_shopping_cart"), QStringLiteral("Add Expense"), QColor("#F59E0B")},
        {QStringLiteral("insert_chart"), QStringLiteral("Generate Report"), QColor("#EC489A")},
        {QStringLiteral("upload_file"), QStringLiteral("Upload Document"), QColor("#C4A1FF")},
    };
}

QuickActions::QuickActions(QWidget *parent)
    : QuickActionsCard(ClientSidebarRole::treasurer, actionList(), false, parent) {}

// Does nothing without a navigator. The sheet is created after that check, so no unowned widget is
// left behind on the early return.
QCoro::Task<> QuickActions::_showReportExportSheet() {
    auto *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    core::PopupOptions options;
    // TreasurerReportExportSheet paints its own background, border and rounded top corners.
    options.surface = false;
    QCoro::Task<QVariant> sheet = nav->showBottomSheet(new TreasurerReportExportSheet, options);
    co_await sheet;
}

// The label is taken by value, so the coroutine keeps its own copy while the export sheet is
// awaited.
QCoro::Task<> QuickActions::dispatch(QString label) {
    if (label == QLatin1String("Record Payment")) {
        pushPage(new expenses::RecordOfflinePaymentPage);
    } else if (label == QLatin1String("Add Expense")) {
        pushPage(new expenses::CreateExpensePage);
    } else if (label == QLatin1String("Generate Report")) {
        QCoro::Task<> sheet = _showReportExportSheet();
        co_await sheet;
    } else if (label == QLatin1String("Upload Document")) {
        pushPage(new documents::UploadDocumentPage);
    }
}

} // namespace kelmar::treasurer
