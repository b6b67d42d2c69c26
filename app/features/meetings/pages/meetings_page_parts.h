// Pieces the meetings pages share: texts for times and statuses, the meeting card, the status
// pill, snack bars and the page states.
#pragma once

#include "features/meetings/models/meeting_record.h"

#include "core/providers/subscription.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kelmar::meetings {

class MeetingsService;

namespace parts {

// The shared service (the provider's).
std::shared_ptr<MeetingsService> service();
// The moment on the association's clock in its formats; "Date to be set" for none.
QString localDateTime(const QDateTime &moment);
// The moment as the meeting's zone shows it, in the association's formats and with the zone
// named: "09/03/2025 10:00 (Eastern Time (ET))".
QString zonedDateTime(const QDateTime &moment, const QString &zoneId);
// A role slug in words: "assoc_admin" is "Association Admin", others split at "_" into
// capitalised words ("vice_president" is "Vice President").
QString roleLabel(const QString &roleSlug);
QLabel *statusPill(MeetingStatus status);
// A row for one meeting: title, time, venue, participant count and status; `onOpen` on a click.
QWidget *meetingCard(const MeetingRecord &meeting, std::function<void()> onOpen);
QPushButton *button(const QString &text, const QString &objectName, bool primary = false);
void showError(QWidget *context, const QString &message);
void showSuccess(QWidget *context, const QString &message);
// The user-facing text of a failure.
QString errorText(std::exception_ptr error);
// Opens a meeting's details over the page `from` sits in.
void openDetails(QWidget *from, MeetingsRole role, const QString &meetingId);
// Runs one change of the shared service for `page`: on success the meetings of every role reload
// and `success` is shown; a failure is shown (after `errorPrefix`). Answers whether it
// succeeded and the page is still there.
QCoro::Task<bool> runChange(QPointer<QWidget> page,
                            std::function<QCoro::Task<>(MeetingsService &)> change, QString success,
                            QString errorPrefix = {});
// Watches the meetings of `role` for `page`, which `render` draws; a value kept from an earlier
// visit is shown at once while it loads again.
core::Subscription watchMeetings(QWidget *page, MeetingsRole role, std::function<void()> render);
// A scrolling column for a page's body; its layout is returned through `layout`.
QWidget *scrollColumn(QVBoxLayout **layout);

} // namespace parts
} // namespace kelmar::meetings
