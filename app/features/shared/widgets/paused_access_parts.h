// The pieces the two pages of a paused workspace share (the association's recovery center and
// the paused user's support page): wrapped texts in the section styles, the summary tiles, the
// shell's Logout and Refresh buttons, and the logout that leaves for the landing page.
#pragma once

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QWidget;

namespace kelmar::paused_access {

inline const QString kSectionTitle = QStringLiteral("font-size:20px;font-weight:700;");
inline const QString kSectionBody = QStringLiteral("color:#6B7280;");

// A word-wrapped label, styled when `style` is given.
QLabel *text(const QString &value, const QString &style = {});

// One summary item on a rounded surface: the label small above the value, cut after two lines.
// The tile carries `label` and `value` as properties for whoever reads the page.
QWidget *summaryTile(const QString &objectName, const QString &label, const QString &value,
                     const QString &labelStyle, const QString &valueStyle);

struct HeaderButtons {
    QPushButton *logout = nullptr;
    QPushButton *refresh = nullptr;
};
// "Logout" and "Refresh", named `<prefix>LogoutButton` and `<prefix>RefreshButton`.
HeaderButtons headerButtons(const QString &prefix);
// The logout button while a logout runs ("Logging out...", disabled) or not.
void showLoggingOut(QPushButton *logout, bool loggingOut);

// Stops the presence tracking, signs out (a failure is printed with `who`) and, if `page` is
// still there, replaces the whole stack with the landing page.
QCoro::Task<> signOutToLanding(QPointer<QWidget> page, QString who);

} // namespace kelmar::paused_access
