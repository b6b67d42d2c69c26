/*
 * Reads the meetings dashboard data, picks short lists from it and draws them as rows on cards.
 * MeetingListCard watches the provider shared by its role; a change runs render(), which empties
 * the body and refills it from the provider's current state, with the rows made by the subclass's
 * rowsFor(). When the card is shown again it invalidates that provider. readMeetingsDashboard()
 * joins a load of the same provider where it can and otherwise fetches through a service of its
 * own.
 */
#include "features/dashboards/meeting_cards.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/widgets/shown_again.h"
#include "features/dashboards/card_frame.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/services/meetings_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmar::dashboards {

using meetings::MeetingRecord;
using meetings::MeetingStatus;

namespace {

// Sorts before cutting, so the limit keeps the first meetings of the requested order rather than
// of the input. The sort is stable: meetings with the same start stay in their input order.
QList<MeetingRecord> selectSorted(const QList<MeetingRecord> &all,
                                  const std::function<bool(const MeetingRecord &)> &keep,
                                  bool latestFirst, int limit) {
    QList<MeetingRecord> out;
    for (const MeetingRecord &m : all)
        if (keep(m))
            out.append(m);
    std::stable_sort(out.begin(), out.end(), [latestFirst](const auto &a, const auto &b) {
        return latestFirst ? a.startAt > b.startAt : a.startAt < b.startAt;
    });
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

} // namespace

QCoro::Task<meetings::MeetingsDashboardData> readMeetingsDashboard(core::BackendClient *client,
                                                                   meetings::MeetingsRole role) {
    core::ProviderScope &scope = core::ProviderScope::root();
    const auto &lists = meetings::meetingsDashboardProvider(role);
    const std::optional<QString> me = service_support::signedInUserId(client);
    // The lists read through the shared service, on the process-wide client.
    const bool sameClient = !client || client == &core::BackendClient::instance();
    // A load under way is joined, and with none kept yet one is begun there, so that the meeting
    // cards built next to this one share it; a list kept from before is not taken as current.
    if (me && sameClient && (!scope.contains(lists) || scope.read(lists).isLoading())) {
        // A failure of the joined load is thrown here and ends the call; there is no second try
        // through the service below. Only an answer for another user falls through to it.
        const meetings::MeetingsDashboardData joined = co_await lists.future(scope);
        // A load begun for someone signed in before is no answer for this user.
        if (joined.viewerUserId == *me)
            co_return joined;
    }
    // The service is a local of this coroutine, so it stays alive while the fetch is awaited.
    const meetings::MeetingsService service(client);
    co_return co_await service.fetchMeetingsDashboard();
}

// The start is not compared with the current time, so meetings still to come are listed as well.
// Of five matching meetings on 1 to 5 May, the one on 1 May is cut.
QList<MeetingRecord> recentMeetings(const QList<MeetingRecord> &all) {
    return selectSorted(
        all,
        [](const MeetingRecord &m) {
            return m.status != MeetingStatus::draft && m.status != MeetingStatus::cancelled;
        },
        true, 4);
}

// Past the limit the earliest starts drop out: of four matching meetings on 1 to 4 May, those on
// 4, 3 and 2 May remain.
QList<MeetingRecord> managedMeetings(const QList<MeetingRecord> &all) {
    return selectSorted(
        all,
        [](const MeetingRecord &m) {
            return m.status == MeetingStatus::upcoming || m.status == MeetingStatus::live ||
                   m.status == MeetingStatus::draft;
        },
        true, 3);
}

// Compares calendar days on the association's clock, not hours: at 23:50 a meeting at 00:30 is
// "Tomorrow: " though only 40 minutes away. Days before today take the dated form, like those
// after tomorrow.
QString formatMeetingTime(const QDateTime &start, const QDateTime &now) {
    const QString time = core::AssociationTime::time(start);
    const QDate day = core::AssociationTime::day(start);
    const QDate today = core::AssociationTime::day(now);
    if (day == today)
        return QStringLiteral("Today: ") + time;
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow: ") + time;
    return core::AssociationTime::date(day) + QStringLiteral(", ") + time;
}

QList<MemberEventItem> memberEvents(const QList<MeetingRecord> &all, const QString &userId) {
    QList<MemberEventItem> items;
    // Without this, an empty id would match a participant whose own `userId` is empty.
    if (userId.isEmpty())
        return items;
    // Returns a pointer into the meeting's own participant list, so it is valid only as long as
    // that meeting is unchanged. If a user is listed twice, the first entry counts.
    auto invitation = [&userId](const MeetingRecord &m) -> const meetings::MeetingParticipant * {
        for (const auto &p : m.participants)
            if (p.userId == userId)
                return &p;
        return nullptr;
    };
    const QList<MeetingRecord> mine = selectSorted(
        all, [&](const MeetingRecord &m) { return invitation(m) != nullptr; }, false, 7);
    // invitation() cannot return null in this loop, because `mine` holds only meetings for which
    // it found an entry; a looser filter above would need a null check here.
    for (const MeetingRecord &m : mine) {
        MemberEventItem item;
        item.title = m.title;
        // An answer reads as it does where it is given (My RSVPs).
        const meetings::RsvpStatus answer = invitation(m)->rsvpStatus;
        item.statusLabel = answer == meetings::RsvpStatus::pending ? QStringLiteral("Not Responded")
                                                                   : meetings::rsvpLabel(answer);
        // There is no default case: a status not listed would leave `color` an invalid QColor.
        switch (answer) {
        case meetings::RsvpStatus::going:
            item.color = QColor("#10B981");
            break;
        case meetings::RsvpStatus::maybe:
            item.color = QColor("#F59E0B");
            break;
        case meetings::RsvpStatus::notAttending:
            item.color = QColor("#EF4444");
            break;
        case meetings::RsvpStatus::pending:
            item.color = QColor("#9CA3AF");
            break;
        }
        item.dateLabel = core::AssociationTime::date(m.startAt);
        items.append(item);
    }
    return items;
}

QWidget *meetingRow(const QString &title, const QString &subtitle, const QColor &iconColor,
                    QWidget *parent) {
    const auto &palette = core::AppTheme::current().palette();
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("meetingRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto *icon = new QLabel(row);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("event"), 18, iconColor));
    QColor tint = iconColor;
    // The alpha reaches the style sheet only through the HexArgb form below; plain name() would
    // drop it and paint a solid square.
    tint.setAlphaF(0.12);
    icon->setStyleSheet(
        QStringLiteral("background:%1;border-radius:10px;").arg(tint.name(QColor::HexArgb)));
    h->addWidget(icon);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *t = new QLabel(title, row);
    t->setObjectName(QStringLiteral("meetingRowTitle"));
    // Titles are shown literally, so characters such as < and & appear as typed, whereas the
    // subtitle below is read as rich text and tags in it format the line.
    t->setTextFormat(Qt::PlainText);
    t->setStyleSheet(QStringLiteral("font-weight:600;"));
    auto *s = new QLabel(subtitle, row);
    s->setObjectName(QStringLiteral("meetingRowSubtitle"));
    s->setTextFormat(Qt::RichText);
    s->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(palette.mutedText().name()));
    // Long titles must not widen the card past its column.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    s->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(t);
    text->addWidget(s);
    h->addLayout(text, 1);
    return row;
}

// render() is not called directly here, because it needs the pure virtual rowsFor() and a
// subclass's override is not reachable while the base is being built. As render() is protected, a
// subclass can call it once its own members are ready.
MeetingListCard::MeetingListCard(const QString &objectName, meetings::MeetingsRole role,
                                 Texts texts, std::function<void()> onInitialLoadComplete,
                                 QWidget *parent)
    : QWidget(parent)
    , m_role(role)
    , m_texts(std::move(texts))
    , m_report(std::move(onInitialLoadComplete)) {
    setObjectName(objectName);
    const CardFrame card =
        buildCardFrame(this, objectName + QStringLiteral("Card"), m_texts.title,
                       QStringLiteral("View All >"), QStringLiteral("meetingsViewAll"));
    // The navigator is looked up at the click, so the card may be built before it is placed in a
    // page. With none found, the click does nothing.
    connect(card.link, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new meetings::MeetingsHubPage(m_role, meetings::MeetingsTab::upcoming));
    });
    // Further header buttons stand left of "View All >".
    auto *header = qobject_cast<QHBoxLayout *>(card.column->itemAt(0)->layout());
    m_buttons = new QHBoxLayout;
    // Relies on buildCardFrame() putting the header first in the column and the link last in the
    // header: with three items, inserting at index 2 lands just before the link.
    header->insertLayout(header->count() - 1, m_buttons);
    m_body = new QVBoxLayout;
    m_body->setSpacing(m_texts.gap);
    card.column->addSpacing(4);
    card.column->addLayout(m_body);
    m_footer = new QVBoxLayout;
    card.column->addLayout(m_footer);
    // Comes after the layouts are made, since render() fills `m_body`. The callback uses `this`,
    // and the subscription is kept as a member of the card.
    m_watch = core::ProviderScope::root().watch(meetings::meetingsDashboardProvider(m_role), this,
                                                [this] { render(); });
    // Answers, meetings and minutes changed on other pages show on return.
    core::onShownAgain(this, [this] {
        // The provider is shared per role, so this also affects other widgets that watch the same
        // role's lists.
        core::ProviderScope::root().invalidate(meetings::meetingsDashboardProvider(m_role));
    });
}

MeetingListCard::~MeetingListCard() = default;

void MeetingListCard::render() {
    const auto &state =
        core::ProviderScope::root().read(meetings::meetingsDashboardProvider(m_role));
    // Each outcome starts from an empty body, so rows, messages and placeholders never mix. The
    // header buttons and the footer are left in place.
    clearLayout(m_body);
    const auto &palette = core::AppTheme::current().palette();
    auto text = [&](const QString &line, const char *name) {
        auto *label = new QLabel(line, this);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QLatin1String(name));
        label->setStyleSheet(QStringLiteral("color:%1;").arg(palette.mutedText().name()));
        m_body->addWidget(label);
    };
    // A value is tested before an error, so a state holding both shows its meetings rather than
    // the error text.
    if (state.hasValue()) {
        // Runs on each render with an outcome, not just the first; limiting it to one report is
        // left to `m_report`. The loading state reports nothing.
        m_report.report();
        const QList<QWidget *> rows = rowsFor(state.value());
        // Adding a row to the layout also makes it a child of the card, whatever parent rowsFor()
        // gave it.
        for (QWidget *row : rows)
            m_body->addWidget(row);
        if (rows.isEmpty())
            text(m_texts.empty, "meetingsEmpty");
        return;
    }
    if (state.hasError()) {
        m_report.report();
        text(m_texts.error, "meetingsError");
        return;
    }
    if (m_texts.placeholders)
        for (int i = 0; i < 3; ++i) {
            QWidget *row =
                meetingRow(QStringLiteral("Loading meeting..."),
                           QStringLiteral("Preparing latest schedule"), QColor("#7C3AED"), this);
            // Replaces the name set by meetingRow(), so a search for "meetingRow" finds real
            // meetings only.
            row->setObjectName(QStringLiteral("meetingsLoadingRow"));
            m_body->addWidget(row);
        }
}

} // namespace kelmar::dashboards
