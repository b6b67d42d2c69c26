/*
 * Draws a grid of eight dashboard cards from one set of figures and keeps that set current.
 * _loadData sends its reads together, computeAdminSummary turns the results into optional figures,
 * mergeSummaryFigures lays them over those already held, and rebuild redraws the grid from _data.
 * A user with a cache entry sees the old figures while a fresh load runs; without one, the card
 * goes through the first-load steps and a timed reveal. Realtime changes and a return to the
 * screen lead to the same _loadData, which does nothing until _associationId is set.
 */
#include "features/assoc_admin/widgets/summary_cards.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/backend/table_channels.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/inline_value_loading_bar.h"
#include "core/widgets/shown_again.h"
#include "features/dashboards/attendance_ring.h"
#include "features/dashboards/card_frame.h"
#include "features/dashboards/dashboard_money.h"
#include "features/dashboards/meeting_cards.h"
#include "features/live_meetings/widgets/live_meeting_tv_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kelmar::assoc_admin {

using core::AppTheme;
using core::MaterialIcons;
using dashboards::toDouble;

namespace {

// The association id is stored beside the figures because _loadData and
// _setupRealtimeSubscriptions both return at once without it; a card drawn from the cache can then
// refresh itself without looking the id up.
struct CacheEntry {
    std::optional<QString> associationId;
    AdminSummaryFigures data;
};

QHash<QString, CacheEntry> &cacheByUserId() {
    static QHash<QString, CacheEntry> cache;
    return cache;
}

// Runs during static initialization; the bool only gives the registration call an initializer to
// live in.
const bool registeredClear = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::AssocAdminSummaryCards,
                                          clearAssocAdminSummaryCardsCache);
    return true;
}();

constexpr int kNarrowBelow = 768;
const QString kDash = QStringLiteral("--");

// Chooses by presence and not by value: a new 0 replaces an old 5, while an absent result leaves
// the 5.
template<typename T>
std::optional<T> orKeep(const std::optional<T> &next, const std::optional<T> &previous) {
    return next ? next : previous;
}

// The nested optional has three outcomes: absent outside means the read failed, empty inside means
// no row matched, and otherwise it carries the row. Exceptions stop here so that one failed read
// can't end the caller's other reads.
QCoro::Task<std::optional<std::optional<QJsonObject>>> readRow(core::PostgrestQuery query) {
    try {
        co_return co_await query.maybeSingle();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading summary data: "),
                                      std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<meetings::MeetingsDashboardData>>
readMeetingsDashboard(core::BackendClient *client) {
    try {
        co_return co_await dashboards::readMeetingsDashboard(client,
                                                             meetings::MeetingsRole::assocAdmin);
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading summary data: "),
                                      std::current_exception());
        co_return std::nullopt;
    }
}

} // namespace

void clearAssocAdminSummaryCardsCache() {
    cacheByUserId().clear();
}

// Figures start out absent, and absent means unknown, not zero: an empty users array gives a total
// of 0, a failed users read gives no total.
AdminSummaryFigures computeAdminSummary(const AdminSummaryReads &reads, const QDateTime &now) {
    AdminSummaryFigures f;
    if (reads.users) {
        int total = 0, active = 0, inactive = 0, verified = 0;
        for (const QJsonValue &v : *reads.users) {
            const QJsonObject row = v.toObject();
            ++total;
            // A row whose is_active is not a boolean counts in the total but on neither side:
            // true, false and null give total 3, active 1, inactive 1.
            const QJsonValue isActive = row.value("is_active");
            if (isActive.isBool())
                ++(isActive.toBool() ? active : inactive);
            if (row.value("is_email_verified").toBool(false))
                ++verified;
        }
        f.totalMembers = total;
        f.activeMembers = active;
        f.inactiveMembers = inactive;
        f.verifiedMembers = verified;
    }
    f.upcomingMeetings = reads.upcomingMeetings;
    f.meetingAttendanceRate = reads.attendanceRate;
    // Without the association's currency no amount can be written truthfully.
    if (!reads.association)
        return f;
    // The read succeeded, but the row may be missing or its currency blank; both leave the
    // struct's default "USD", and the amounts are still computed.
    if (const std::optional<QJsonObject> &row = *reads.association) {
        const QString code = row->value("currency").toString().trimmed();
        if (!code.isEmpty())
            f.currency = code;
    }
    const std::optional<double> approvedNet = dashboards::sumNetAmounts(reads.approvedPayments);
    const std::optional<double> offline = dashboards::sumColumn(reads.offlineIncome, "amount");
    f.totalExpenses = dashboards::sumColumn(reads.expenses, "amount");
    // The balance needs all three sums. The tests ask for presence, so a sum of 0 qualifies: 900
    // net, 200 offline and 300 of expenses give 800, while a failed offline read gives no balance
    // but still shows the 300.
    if (approvedNet && offline && f.totalExpenses)
        f.totalBalance = *approvedNet + *offline - *f.totalExpenses;
    f.pendingPaymentsTotal = dashboards::sumColumn(reads.pendingPayments, "gross_amount");
    f.overdueDuesTotal = dashboards::overdueTotal(reads.overdueInvoices, now);
    return f;
}

AdminSummaryFigures mergeSummaryFigures(const AdminSummaryFigures &previous,
                                        const AdminSummaryFigures &next) {
    AdminSummaryFigures f = next;
    // computeAdminSummary sets the four member counts together, so the total stands for them all.
    // Keeping them as a group stops new counts being divided by an old total.
    const bool haveMembers = next.totalMembers.has_value();
    if (!haveMembers) {
        f.totalMembers = previous.totalMembers;
        f.activeMembers = previous.activeMembers;
        f.inactiveMembers = previous.inactiveMembers;
        f.verifiedMembers = previous.verifiedMembers;
    }
    f.upcomingMeetings = orKeep(next.upcomingMeetings, previous.upcomingMeetings);
    f.meetingAttendanceRate = orKeep(next.meetingAttendanceRate, previous.meetingAttendanceRate);
    // When the association read fails, next has no amounts and only the default currency; taking
    // it would relabel kept EUR amounts as USD.
    const bool haveMoney = next.totalBalance || next.totalExpenses || next.pendingPaymentsTotal ||
                           next.overdueDuesTotal;
    if (!haveMoney)
        f.currency = previous.currency;
    f.totalBalance = orKeep(next.totalBalance, previous.totalBalance);
    f.totalExpenses = orKeep(next.totalExpenses, previous.totalExpenses);
    f.pendingPaymentsTotal = orKeep(next.pendingPaymentsTotal, previous.pendingPaymentsTotal);
    f.overdueDuesTotal = orKeep(next.overdueDuesTotal, previous.overdueDuesTotal);
    return f;
}

// Returns a reference to one shared value, so an assignment through it affects the cards that
// reach _finishLoading afterwards.
std::chrono::milliseconds &SummaryCards::revealDuration() {
    static std::chrono::milliseconds d{500};
    return d;
}

SummaryCards::SummaryCards(std::function<void()> onInitialLoadComplete, core::BackendClient *client,
                           QWidget *parent)
    : QWidget(parent)
    , m_report(std::move(onInitialLoadComplete))
    , m_client(client) {
    (void)registeredClear;
    setObjectName(QStringLiteral("SummaryCards"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    _blurAnimationController = new QVariantAnimation(this);
    _blurAnimationController->setStartValue(0.0);
    _blurAnimationController->setEndValue(1.0);

    _userId = service_support::signedInUserId(m_client);
    // No user id and no entry both end at constEnd and count as a miss. The entry is copied into
    // members before _loadData starts, because _saveCache inserts into the same hash and could
    // invalidate this iterator.
    const auto cached = _userId ? cacheByUserId().constFind(*_userId) : cacheByUserId().constEnd();
    if (cached != cacheByUserId().constEnd()) {
        _associationId = cached->associationId;
        _data = cached->data;
        // Cached figures skip the reveal. With _hasLoadedData already true, the next load merges
        // over them, so a failed refresh does not blank the cards.
        _showCountLoading = false;
        _hasLoadedData = true;
        rebuild();
        _setupRealtimeSubscriptions();
        _loadData();
        m_report.afterFirstFrame(this);
    } else {
        rebuild();
        _initializeAndSubscribe();
    }
    // Its channels follow members, requests and meetings; the money is read again on return.
    core::onShownAgain(this, [this] { _loadData(); });
}

// The members are QPointers, which own nothing, so the channels are closed explicitly.
SummaryCards::~SummaryCards() {
    core::closeChannel(m_usersChannel);
    core::closeChannel(m_requestsChannel);
    core::closeChannel(m_meetingsChannel);
}

core::BackendClient &SummaryCards::backend() const {
    return service_support::resolveClient(m_client);
}

// setAssociation has to take effect before load and subscribe, since both do nothing while
// _associationId is empty. The callbacks capture this and no locals, so they stay usable after
// steps is moved and this function has returned.
QCoro::Task<> SummaryCards::_initializeAndSubscribe() {
    dashboards::FirstCardLoad steps;
    steps.setAssociation = [this](const QString &id) {
        _associationId = id;
    };
    steps.load = [this] {
        return _loadData();
    };
    steps.subscribe = [this] {
        _setupRealtimeSubscriptions();
    };
    steps.finish = [this] {
        _finishLoading();
    };
    return dashboards::runFirstCardLoad(this, backend(), _userId, std::move(steps));
}

QCoro::Task<> SummaryCards::_loadData() {
    if (!_associationId)
        co_return;
    // The coroutine frame does not keep the widget alive, so its destruction during a wait has to
    // be noticed.
    QPointer<SummaryCards> self(this);
    const QString a = *_associationId;
    core::BackendClient &client = backend();
    AdminSummaryReads reads;
    // All at once, each standing alone: one that fails leaves only its own figures unknown.
    const QString failure = QStringLiteral("Error loading summary data: ");
    auto ofStatus = [&](const char *table, const char *columns, const char *status) {
        return client.from(table).select(columns).eq("association_id", a).eq("status", status);
    };
    const core::PostgrestQuery currencyQuery =
        client.from("associations").select("currency").eq("id", a);
    const core::PostgrestQuery usersQuery =
        client.from("users").select("id, is_active, is_email_verified").eq("association_id", a);
    const core::PostgrestQuery approvedQuery = ofStatus(
        "member_payments", "gross_amount, platform_fee, net_amount_to_association", "approved");
    const core::PostgrestQuery pendingQuery =
        ofStatus("member_payments", "gross_amount", "pending_confirmation");
    const core::PostgrestQuery offlineQuery = ofStatus("offline_payments", "amount", "approved");
    const core::PostgrestQuery expensesQuery = ofStatus("expenses", "amount", "approved");
    const core::PostgrestQuery overdueQuery =
        client.from("member_invoices")
            .select(dashboards::kOverdueInvoiceColumns)
            .eq("association_id", a)
            .in("status", dashboards::overdueInvoiceStatuses());
    // Each call below starts its request at once, and the co_awaits further down only collect the
    // results. The wait is about that of the slowest read, not the sum of all eight; awaiting each
    // call where it is made would run them one after another.
    QCoro::Task<std::optional<std::optional<QJsonObject>>> currencyRead = readRow(currencyQuery);
    QCoro::Task<std::optional<QJsonArray>> usersRead = dashboards::readRows(usersQuery, failure);
    QCoro::Task<std::optional<QJsonArray>> approvedRead =
        dashboards::readRows(approvedQuery, failure);
    QCoro::Task<std::optional<QJsonArray>> pendingRead =
        dashboards::readRows(pendingQuery, failure);
    QCoro::Task<std::optional<QJsonArray>> offlineRead =
        dashboards::readRows(offlineQuery, failure);
    QCoro::Task<std::optional<QJsonArray>> expensesRead =
        dashboards::readRows(expensesQuery, failure);
    QCoro::Task<std::optional<QJsonArray>> overdueRead =
        dashboards::readRows(overdueQuery, failure);
    QCoro::Task<std::optional<meetings::MeetingsDashboardData>> meetingsRead =
        readMeetingsDashboard(m_client);
    reads.association = co_await currencyRead;
    reads.users = co_await usersRead;
    reads.approvedPayments = co_await approvedRead;
    reads.pendingPayments = co_await pendingRead;
    reads.offlineIncome = co_await offlineRead;
    reads.expenses = co_await expensesRead;
    reads.overdueInvoices = co_await overdueRead;
    const std::optional<meetings::MeetingsDashboardData> meetingsData = co_await meetingsRead;
    if (meetingsData) {
        reads.upcomingMeetings = int(meetingsData->upcomingMeetings().size());
        reads.attendanceRate = meetingsData->attendanceRate();
    }
    // Since the first co_await only locals in the coroutine frame have been touched; members may
    // be used again only after this test.
    if (!self)
        co_return;
    const AdminSummaryFigures next = computeAdminSummary(reads, platform::clock().now());
    // The first load has nothing to keep and is taken as it is. _hasLoadedData is set even if
    // every read failed, which turns the money cards from loading bars to "--" instead of leaving
    // them waiting.
    _data = _hasLoadedData ? mergeSummaryFigures(_data, next) : next;
    _hasLoadedData = true;
    rebuild();
    _saveCache();
}

// Opens the channels at most once per card. Without an association the flag stays unset, so a
// later call can still subscribe.
void SummaryCards::_setupRealtimeSubscriptions() {
    if (!_associationId || _isSubscribed)
        return;
    _isSubscribed = true;
    QPointer<SummaryCards> self(this);
    // One handler serves all three channels and repeats the whole load. It holds a QPointer in
    // place of this because a change may be delivered after the card has gone.
    auto handler = [self](const core::PostgresChangePayload &change) {
        if (self && core::mayConcernAssociation(change, self->_associationId))
            self->_loadData();
    };
    m_usersChannel = core::openTableChannel(QStringLiteral("summary_users_changes"),
                                            QStringLiteral("users"), handler);
    m_requestsChannel =
        core::openTableChannel(QStringLiteral("summary_requests_changes"),
                               QStringLiteral("association_join_requests"), handler);
    m_meetingsChannel = core::openTableChannel(QStringLiteral("summary_meetings_changes"),
                                               QStringLiteral("meetings"), handler);
}

// Counts that have already arrived stay behind their bars until this callback clears
// _showCountLoading, and the rebuild then puts the numbers on screen.
void SummaryCards::_finishLoading() {
    _blurAnimationController->setDuration(int(revealDuration().count()));
    m_report.afterReveal(this, revealDuration(), [this] {
        _blurAnimationController->setCurrentTime(_blurAnimationController->duration());
        _showCountLoading = false;
        rebuild();
    });
}

void SummaryCards::_saveCache() {
    if (_userId)
        cacheByUserId().insert(*_userId, CacheEntry{_associationId, _data});
}

// n is the card number, one more than the index in rebuild. Card 2, the live-meeting card, has no
// text and falls to default like any number outside 1 to 8.
QString SummaryCards::valueText(int n) const {
    const QString currency = _data.currency.isEmpty() ? QStringLiteral("USD") : _data.currency;
    auto count = [](const std::optional<int> &v) {
        return v ? QString::number(*v) : kDash;
    };
    auto money = [&](const std::optional<double> &v) {
        return v ? dashboards::formatMoney(currency, *v) : kDash;
    };
    switch (n) {
    case 1:
        return count(_data.totalMembers);
    case 3:
        return count(_data.upcomingMeetings);
    case 4:
        return QStringLiteral("82%");
    case 5:
        return money(_data.totalBalance);
    case 6:
        return money(_data.totalExpenses);
    case 7:
        return money(_data.pendingPaymentsTotal);
    case 8:
        return money(_data.overdueDuesTotal);
    default:
        return {};
    }
}

void SummaryCards::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The window's width decides, not this widget's. Only crossing the limit rebuilds: 800 to 760
    // does, 760 to 700 does not, and 768 itself counts as wide.
    const bool narrow = window()->width() < kNarrowBelow;
    if (narrow != m_narrow)
        rebuild();
}

void SummaryCards::rebuild() {
    m_narrow = window() != this ? window()->width() < kNarrowBelow : width() < kNarrowBelow;
    const auto &palette = AppTheme::current().palette();
    const bool dark = palette.isDark();
    // The live-meeting card draws from the shared hub, not from these figures: it stays across
    // rebuilds of the same theme, so a load or the reveal redraws only the figure cards.
    if (m_liveCard && m_liveCardDark == dark)
        m_grid->removeWidget(m_liveCard);
    // A kept live card is out of the grid by now but still a child of this widget, so the loop
    // below can put it back in its cell.
    dashboards::clearLayout(m_grid);
    const QString surface = dark ? QStringLiteral("#121417") : QStringLiteral("#FFFFFF");
    const QString border = dark ? QStringLiteral("#2A2E35") : QStringLiteral("#E5E7EB");
    const int gap = (window() != this ? window()->width() : width()) < 1200 ? 12 : 16;
    m_grid->setHorizontalSpacing(gap);
    m_grid->setVerticalSpacing(gap);
    const int columns = m_narrow ? 2 : 4;

    const int total = _data.totalMembers.value_or(0);
    // Returns 0 without members, which avoids a division by zero; 30 active of 40 gives 0.75.
    // Verified members are counted apart from activity, so the three shares may sum to more than
    // 1.
    auto share = [total](const std::optional<int> &v) {
        return total > 0 ? double(v.value_or(0)) / total : 0.0;
    };
    struct CardFigure {
        const char *title, *icon, *accent, *trend;
        bool positive, money;
    };
    // Row i describes card i + 1, so the order has to match the cases in valueText. Row 1 can hold
    // nulls because the live-meeting branch is taken before any text of the row is read.
    static const CardFigure cardFigures[8] = {
        {"Total Members", "people", "#7C3AED", nullptr, true, false},
        {nullptr, nullptr, nullptr, nullptr, true, false},
        {"Upcoming Meetings", "event", "#F59E0B", nullptr, true, false},
        {"Governance Health", "verified_user", "#10B981", "+6.4%", true, false},
        {"Total Balance", "account_balance_wallet", "#7C3AED", "+12.5%", true, true},
        {"Total Expenses", "trending_down", "#EF4444", "-2.1%", false, true},
        {"Pending Payments", "pending_actions", "#F59E0B", "+15.7%", false, true},
        {"Overdue Dues", "warning", "#EF4444", "+5.2%", false, true},
    };
    for (int i = 0; i < 8; ++i) {
        const CardFigure &s = cardFigures[i];
        QWidget *card = nullptr;
        if (i == 1) {
            // A theme change needs a new live card because its colours are passed in at
            // construction.
            if (!m_liveCard || m_liveCard->parent() != this || m_liveCardDark != dark) {
                m_liveCard = new live_meetings::LiveMeetingTvCard(QColor(surface), QColor(border),
                                                                  136, this);
                m_liveCardDark = dark;
            }
            card = m_liveCard;
        } else {
            auto *frame = new QFrame(this);
            // The name is also the style selector. QLabel derives from QFrame, so a plain QFrame
            // rule would put this border and background on the labels inside the card too.
            frame->setObjectName(QStringLiteral("summaryCard_%1").arg(i + 1));
            frame->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;"
                                                "border-radius:16px;}")
                                     .arg(frame->objectName(), surface, border));
            auto *column = new QVBoxLayout(frame);
            const int inset = gap < 16 ? 12 : 16;
            column->setContentsMargins(inset, 14, inset, 14);
            auto *top = new QHBoxLayout;
            const QColor accent(QLatin1String(s.accent));
            top->addWidget(dashboards::tintedIcon(QLatin1String(s.icon), 20, accent, 36, frame), 0,
                           Qt::AlignTop);
            top->addStretch(1);
            if (i == 0)
                top->addWidget(new dashboards::ShareBars(
                    {{{share(_data.inactiveMembers), QColor("#EF4444"), "I"},
                      {share(_data.activeMembers), QColor("#10B981"), "A"},
                      {share(_data.verifiedMembers), QColor("#8B5CF6"), "V"}}},
                    dashboards::ShareBars::memberStatus, frame));
            else if (i == 2)
                top->addWidget(new dashboards::AttendanceRing(
                    _data.meetingAttendanceRate.value_or(0), 72, frame));
            else
                top->addWidget(dashboards::trendPill(QLatin1String(s.trend), s.positive, frame), 0,
                               Qt::AlignTop);
            column->addLayout(top);
            const int textSize = m_narrow ? 22 : 28;
            // Money appears as soon as a load has finished, while counts wait for the reveal: in
            // between, card 5 shows its amount and card 1 still shows a bar.
            const bool loading =
                s.money ? (_showCountLoading && !_hasLoadedData) : _showCountLoading;
            if (loading) {
                auto *bar = new InlineValueLoadingBar(accent, s.money ? 132 : 42, 9, frame);
                bar->setObjectName(QStringLiteral("summaryValueLoading"));
                auto *slot = new QHBoxLayout;
                // Centres the bar in the height of the label that replaces it, so the card does
                // not jump. At size 28 the label is int(33.04) = 33 high and 12 + 9 + 12 = 33; at
                // size 22 it is 8 + 9 + 8 = 25.
                slot->setContentsMargins(0, (int(textSize * 1.18) - 9) / 2, 0,
                                         (int(textSize * 1.18) - 9) / 2);
                slot->addWidget(bar);
                slot->addStretch(1);
                column->addLayout(slot);
            } else {
                auto *value = new QLabel(valueText(i + 1), frame);
                value->setObjectName(QStringLiteral("summaryValue"));
                value->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:700;color:%2;")
                                         .arg(textSize)
                                         .arg(palette.onSurface.name()));
                value->setFixedHeight(int(textSize * 1.18));
                if (s.money) {
                    column->addWidget(
                        dashboards::sidewaysValue(value, int(textSize * 1.18), frame));
                } else {
                    column->addWidget(value);
                }
            }
            auto *title = new QLabel(QLatin1String(s.title), frame);
            title->setObjectName(QStringLiteral("summaryTitle"));
            title->setWordWrap(true); // four cards a row fit a window of 1000
            title->setStyleSheet(
                QStringLiteral("font-size:13px;color:%1;").arg(palette.mutedText().name()));
            column->addWidget(title);
            card = frame;
        }
        // Fills row by row: index 5 lands in row 1, column 1 with four columns, and in row 2,
        // column 1 with two.
        m_grid->addWidget(card, i / columns, i % columns);
    }
    // Covers all four columns even when two are used: the grid layout remembers stretch factors,
    // so columns 2 and 3 would otherwise keep their share of the width after a change from wide to
    // narrow.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

} // namespace kelmar::assoc_admin
