// The pieces the all users center's page, details panel and dialogs share: the page's one
// style sheet and the labels, pills, cards and avatars in its looks, the snack bar, the failure
// panel, the reason and notice dialogs, the status colours and the date text.
#pragma once

#include "features/super_admin/users/super_admin_user_models.h"

#include <QColor>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QFrame;
class QLabel;
class QNetworkAccessManager;
class QPlainTextEdit;
class QWidget;

namespace kelmar::super_admin {

// "Bulk Active users": the reason dialog; the text as typed, or none when cancelled.
QCoro::Task<std::optional<QString>> _reasonDialog(QWidget *context, QString title, QString hint);
// The notice dialog: (title, message), both trimmed, or none when cancelled.
QCoro::Task<std::optional<std::pair<QString, QString>>> _noticeDialog(QWidget *context);

// The status colour of an account (slate for an inactive "active" user).
QColor _statusColor(const QString &status, bool isActive);
// "Mar 4, 2026"; "Not recorded" without a date.
QString _date(const std::optional<QDateTime> &at);

namespace users_ui {

inline const QColor kAccent{0x7C, 0x3A, 0xED};
inline const QColor kMuted{0x6B, 0x72, 0x80};

// The looks of the page's labels, pills, cards and avatars, set once on the center and on each
// dialog: one style sheet for the whole page is much cheaper than one per label.
const QString &sheet();
QLabel *pill(const QString &text, const QColor &color, const QString &name = {});
// Gives a pill another colour, polishing it again only when its tone changes.
void setPillColor(QLabel *pill, const QColor &color);
// A label in one of the sheet's looks ("bold", "semibold", "muted", "small", "heading",
// "title", "value"; "" for none).
QLabel *plain(const QString &text, const char *look, const QString &name = {}, bool wrap = true);
QLabel *avatar(const SuperAdminUserSummary &user, int side, QNetworkAccessManager *network);
QFrame *card(const QString &name);
// A plain snack bar of the navigator that holds `context`.
void snack(QWidget *context, const QString &text);
// The text of a failure: the backend's or the service's message.
QString errorText(std::exception_ptr error);
QWidget *failurePanel(const QString &name, const QString &title, const QString &error,
                      const QString &retryName, std::function<void()> retry);
QWidget *section(const QString &title, QWidget *body);
QWidget *historyRow(const SuperAdminUserActivity &entry, const QString &name);

} // namespace users_ui

} // namespace kelmar::super_admin
