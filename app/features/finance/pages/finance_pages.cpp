/*
 * Gives the finance pages their shared clocks, snack bars and address lookup, along with small
 * text rules for deletes, proof files and days. The clocks are mutable statics, so a changed value
 * affects every later read in the process. A snack bar gets its colour from financeSnackColor and
 * its duration from FinanceTimings, and is shown by the navigator found from the calling widget.
 */
#include "features/finance/pages/finance_pages.h"

#include "core/navigation/app_navigator.h"
#include "core/time/association_time.h"

#include <QLabel>

namespace kelmar::finance {

std::chrono::milliseconds FinanceTimings::debounce{500};
std::chrono::milliseconds FinanceTimings::refresh{60000};
std::chrono::milliseconds FinanceTimings::paymentCheck{1000};
int FinanceTimings::paymentChecks = 10;
std::chrono::milliseconds FinanceTimings::snackBar{4000};
std::chrono::milliseconds FinanceTimings::dialogClose{700};

// Errors leave the switch for the final return, so a value outside the enum also comes out red.
QColor financeSnackColor(FinanceSnackKind kind) {
    switch (kind) {
    case FinanceSnackKind::success:
        return QColor(0x10, 0xB9, 0x81);
    case FinanceSnackKind::notice:
        return QColor(0x7C, 0x3A, 0xED);
    case FinanceSnackKind::error:
        break;
    }
    return QColor(0xEF, 0x44, 0x44);
}

// Without a context or navigator the message is dropped silently. That check comes before the
// label is created, so nothing is left without an owner.
void showFinanceSnackBar(QWidget *context, const QString &message, FinanceSnackKind kind) {
    core::AppNavigator *navigator = context ? core::AppNavigator::of(context) : nullptr;
    if (!navigator)
        return;
    auto *bar = new QLabel(message);
    bar->setObjectName(QStringLiteral("financeSnackBar"));
    bar->setProperty("kind", static_cast<int>(kind));
    bar->setWordWrap(true);
    bar->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:10px;"
                                      "padding:12px 16px;font-weight:600;")
                           .arg(financeSnackColor(kind).name()));
    navigator->showSnackBar(bar, FinanceTimings::snackBar);
}

// Matches whole addresses, case included, after trimming. A returned page has no parent, so the
// caller must take ownership.
QWidget *financePageForAddress(const QString &address) {
    const QString path = address.trimmed();
    if (path == QLatin1String("/member/finance"))
        return new MemberFinancePage;
    if (path == QLatin1String("/finance/approvals"))
        return new FinanceCenterPage(4);
    return nullptr;
}

// " delete " passes; "delete it" does not.
bool financeDeleteConfirmed(const QString &typed) {
    return typed.trimmed().toUpper() == QLatin1String("DELETE");
}

// Goes by the text after the last dot, not the file's content: "scan.final.PDF" gives
// "application/pdf". No extension or an unlisted one gives the generic binary type.
QString financeProofContentType(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    static const QHash<QString, QString> types{
        {QStringLiteral("pdf"), "application/pdf"}, {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},      {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("gif"), "image/gif"},       {QStringLiteral("webp"), "image/webp"}};
    return types.value(ext, QStringLiteral("application/octet-stream"));
}

QString financeDayText(const QDateTime &time) {
    return core::AssociationTime::date(time);
}

} // namespace kelmar::finance
