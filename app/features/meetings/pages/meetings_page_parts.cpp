/*
 * Builds the small widgets and texts that the meetings pages share, and carries their reads and
 * changes to the one MeetingsService held by the provider scope. A page calls watchMeetings to
 * draw itself and be drawn again when the dashboard data changes. A change goes through runChange,
 * which awaits it, invalidates the meetings of every role and then tells the user how it went.
 * Widgets are returned without a parent, so the caller's layout or container has to take them
 * over.
 */
#include "features/meetings/pages/meetings_page_parts.h"
#include "core/services/count_text.h"

#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/time/association_time.h"
#include "core/time/zone_table.h"
#include "core/widgets/timezone_bottom_sheet_field.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/services/meetings_service.h"
#include "features/shared/widgets/membership_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::meetings::parts {

namespace {

// The switch has no default branch, so a compiler that warns about unhandled enumerators can point
// here when a status is added. statusPill uses the same colour for the text and for the tint
// behind it.
QColor statusColor(MeetingStatus status) {
    switch (status) {
    case MeetingStatus::draft:
        return QColor(0xF5, 0x9E, 0x0B);
    case MeetingStatus::upcoming:
        return QColor(0x7C, 0x3A, 0xED);
    case MeetingStatus::live:
        return QColor(0x10, 0xB9, 0x81);
    case MeetingStatus::completed:
        return QColor(0x6B, 0x72, 0x80);
    case MeetingStatus::cancelled:
        return QColor(0xEF, 0x44, 0x44);
    }
    // Reached only by a value outside the listed enumerators, which gets the same grey as a
    // completed meeting.
    return QColor(0x6B, 0x72, 0x80);
}

// A card that opens on a click anywhere on it.
class ClickableCard final : public QFrame {
public:
    explicit ClickableCard(std::function<void()> onOpen)
        : m_onOpen(std::move(onOpen)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        // The release has to happen inside the card: pressing the card and dragging off it before
        // letting go opens nothing. An empty callback is allowed and makes the card do nothing on
        // a click, since calling an empty std::function would throw.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onOpen)
            m_onOpen();
    }

private:
    std::function<void()> m_onOpen;
};

} // namespace

std::shared_ptr<MeetingsService> service() {
    return core::ProviderScope::root().read(meetingsServiceProvider);
}

QString localDateTime(const QDateTime &moment) {
    if (!moment.isValid())
        return QStringLiteral("Date to be set");
    return core::AssociationTime::dateTime(moment);
}

// A zone by the name its picker shows ("Pacific Time (PT)"); one the picker does not list by its
// id, and none as UTC.
static QString zoneName(const QString &zoneId) {
    if (const auto option = TimezoneBottomSheetField::optionForValue(zoneId))
        return option->label;
    return zoneId.isEmpty() ? QStringLiteral("UTC") : zoneId;
}

// The slug is trimmed and lowercased first, so " ASSOC_ADMIN " still meets the special case. Only
// the first letter of each word is raised again: "BOARD_member" becomes "board_member" and then
// "Board Member". An empty slug gives an empty text.
QString roleLabel(const QString &roleSlug) {
    const QString slug = roleSlug.trimmed().toLower();
    if (slug == QLatin1String("assoc_admin"))
        return QStringLiteral("Association Admin");
    // Skipping empty parts is what makes w[0] below valid: "vice__president" splits into two
    // words, not three with an empty one between them.
    QStringList words = slug.split(u'_', Qt::SkipEmptyParts);
    for (QString &w : words)
        w[0] = w[0].toUpper();
    return words.join(u' ');
}

QString zonedDateTime(const QDateTime &moment, const QString &zoneId) {
    if (!moment.isValid())
        return QStringLiteral("Date to be set");
    // The default is settled once, so the clock used for the time and the name in the brackets
    // belong to the same zone.
    const QString zone = zoneId.isEmpty() ? QStringLiteral("UTC") : zoneId;
    return core::AssociationTime::dateTime(moment, zone) + QStringLiteral(" (") + zoneName(zone) +
           QLatin1Char(')');
}

QLabel *statusPill(MeetingStatus status) {
    auto *pill = new QLabel(statusLabel(status));
    pill->setObjectName(QStringLiteral("meetingStatusPill"));
    const QColor c = statusColor(status);
    // The text takes the colour as a hex name, while rgba() needs the three channels apart to add
    // the opacity. For a live meeting this gives color:#10b981 and rgba(16,185,129,0.1).
    pill->setStyleSheet(QStringLiteral("QLabel{color:%1;background:rgba(%2,%3,%4,0.1);"
                                       "border-radius:8px;padding:2px 8px;font-size:11px;"
                                       "font-weight:600;}")
                            .arg(c.name())
                            .arg(c.red())
                            .arg(c.green())
                            .arg(c.blue()));
    return pill;
}

QWidget *meetingCard(const MeetingRecord &meeting, std::function<void()> onOpen) {
    auto *card = new ClickableCard(std::move(onOpen));
    card->setObjectName(QStringLiteral("meetingCard"));
    card->setProperty("meetingId", meeting.id);
    // The selector names the card because QLabel is itself a QFrame: a plain QFrame rule would
    // draw the border and the rounded corners around the labels inside too.
    card->setStyleSheet(QStringLiteral("QFrame#meetingCard{border:1px solid palette(mid);"
                                       "border-radius:14px;}"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(meeting.title);
    // Plain text keeps a title with angle brackets as it was typed, where QLabel would otherwise
    // guess whether it is rich text.
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("meetingCardTitle"));
    title->setStyleSheet(QStringLiteral("font-size:15px;font-weight:600;"));
    texts->addWidget(title);
    QStringList details{localDateTime(meeting.startAt)};
    // The venue's name wins over the location; when both are blank the details line leaves the
    // part out, so no bullet stands beside an empty text.
    const QString venue =
        meeting.venueName.trimmed().isEmpty() ? meeting.location.trimmed() : meeting.venueName;
    if (!venue.isEmpty())
        details << venue;
    details << core::countOf(meeting.participants.size(), QStringLiteral("participant"),
                             QStringLiteral("participants"));
    auto *line = new QLabel(details.join(QStringLiteral(" • ")));
    line->setObjectName(QStringLiteral("meetingCardDetails"));
    line->setStyleSheet(QStringLiteral("color:#6B7280;font-size:12px;"));
    texts->addWidget(line);
    row->addLayout(texts, 1);
    row->addWidget(statusPill(meeting.status), 0, Qt::AlignVCenter);
    return card;
}

QPushButton *button(const QString &text, const QString &objectName, bool primary) {
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    if (primary)
        b->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;"
                                        "border-radius:10px;padding:8px 16px;font-weight:600;}"
                                        "QPushButton:disabled{background:#C4B5FD;}"));
    return b;
}

void showError(QWidget *context, const QString &message) {
    membership_ui::showColoredSnackBar(context, QStringLiteral("Error: ") + message,
                                       membership_ui::kRed, std::chrono::milliseconds(3000),
                                       QStringLiteral("meetingsErrorSnack"));
}

void showSuccess(QWidget *context, const QString &message) {
    membership_ui::showColoredSnackBar(context, message, membership_ui::kGreen,
                                       std::chrono::milliseconds(2000),
                                       QStringLiteral("meetingsSuccessSnack"));
}

// Rethrows the stored exception to sort it by type. Handlers are tried from top to bottom, so the
// specific type stays above std::exception. The pointer must hold an exception, as rethrowing a
// null one is undefined; runChange calls this from inside a catch block.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const MeetingsException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return core::errorMessage(e);
    } catch (...) {
    }
    return QStringLiteral("Something went wrong.");
}

void openDetails(QWidget *from, MeetingsRole role, const QString &meetingId) {
    // Without a navigator around `from` the call does nothing, and no page is created.
    if (core::AppNavigator *nav = core::AppNavigator::of(from))
        nav->push(new MeetingDetailsPage(role, meetingId));
}

// The arguments are taken by value because the coroutine outlives the caller's statement: `change`
// and the texts must still exist after the await. The page is held by a QPointer, which turns null
// if the user closes it meanwhile.
QCoro::Task<bool> runChange(QPointer<QWidget> page,
                            std::function<QCoro::Task<>(MeetingsService &)> change, QString success,
                            QString errorPrefix) {
    // Holding the shared pointer in the coroutine keeps the service alive until the change has
    // finished.
    const std::shared_ptr<MeetingsService> shared = service();
    QString error;
    try {
        co_await change(*shared);
    } catch (...) {
        error = errorText(std::current_exception());
    }
    // Comes before the page check, so a change that went through refreshes the other pages even
    // when the page that started it is gone.
    if (error.isEmpty())
        invalidateMeetings();
    if (!page)
        co_return false;
    if (!error.isEmpty()) {
        showError(page, errorPrefix + error);
        co_return false;
    }
    showSuccess(page, success);
    co_return true;
}

core::Subscription watchMeetings(QWidget *page, MeetingsRole role, std::function<void()> render) {
    const auto &provider = meetingsDashboardProvider(role);
    core::Subscription watch = core::ProviderScope::root().watch(provider, page, render);
    // A value that is already there may be old, so it is loaded again; with none there is nothing
    // to refresh. The watch is registered first, so `page` hears of the reload.
    if (core::ProviderScope::root().read(provider).hasValue())
        invalidateMeetings();
    // Draws the current state at once, during this call. Whatever `render` uses must therefore be
    // set up before watchMeetings is called.
    render();
    return watch;
}

QWidget *scrollColumn(QVBoxLayout **layout) {
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(24, 8, 24, 24);
    l->setSpacing(16);
    // The layout is on the column before the column enters the scroll area, as QScrollArea
    // expects. The area then owns the column, and the caller fills it through `*layout`, which
    // must not be a null pointer.
    area->setWidget(column);
    *layout = l;
    return area;
}

} // namespace kelmar::meetings::parts
