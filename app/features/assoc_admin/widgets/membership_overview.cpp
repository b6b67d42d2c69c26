/*
 * Counts the association's members with four separate reads and shows six figures and a strip of
 * their shares. The constructor builds the labels and then takes one of two paths: a cached entry
 * for the signed-in user is drawn at once, followed by subscribing and a reload, while without one
 * the shared first-load sequence runs the same steps. Each load writes the stored figures, redraws
 * and saves the cache, and table changes start further loads. Loading and subscribing both do
 * nothing until the association id is set, so it has to come first.
 */
#include "features/assoc_admin/widgets/membership_overview.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/backend/table_channels.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "features/dashboards/card_frame.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kelmar::assoc_admin {

using core::AppTheme;

namespace {

// The association id is kept beside the figures so that a card opened from the cache can subscribe
// and reload without looking it up again.
struct CacheEntry {
    std::optional<QString> associationId;
    MembershipStats stats;
};

// A static inside the function is built on first use, so it is ready whenever it is called, even
// while other statics are still being set up.
QHash<QString, CacheEntry> &cacheByUserId() {
    static QHash<QString, CacheEntry> cache;
    return cache;
}

// The bool exists to have the lambda run during static initialisation. It registers the clear
// function, through which UiCacheManager can empty this cache.
const bool registeredClear = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::AssocAdminMembershipOverview,
                                          clearAssocAdminMembershipOverviewCache);
    return true;
}();

const QColor kGreen("#10B981"), kAmber("#F59E0B"), kRed("#EF4444"), kViolet("#7C3AED");

QColor withAlpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}

// A pill with the three group percentages at left, centre and right, over a faint gradient
// coloured by the larger groups.
class BalanceStrip final : public QWidget {
public:
    BalanceStrip(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("membershipBalance"));
        setFixedHeight(26);
    }
    // update() schedules a repaint, so several calls in a row may end in a single paint.
    void setGroups(int first, int second, int third) {
        m_balance = membershipBalance(first, second, third);
        update();
    }
    const MembershipBalance &balance() const { return m_balance; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppTheme::current().palette().isDark();
        // The leading group tints the left end and the secondary colour the middle; the right end
        // is violet whatever the figures are.
        QLinearGradient fill(0, 0, width(), 0);
        fill.setColorAt(0, withAlpha(m_balance.dominant, dark ? 0.18 : 0.10));
        fill.setColorAt(0.5, withAlpha(m_balance.secondary, dark ? 0.12 : 0.08));
        fill.setColorAt(1, withAlpha(kViolet, dark ? 0.08 : 0.05));
        // Half a pixel of inset on each side keeps the 1 px outline wholly inside the widget
        // instead of being cut at its edge.
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(dark ? withAlpha(Qt::white, 0.06) : withAlpha(Qt::black, 0.06), 1));
        p.setBrush(fill);
        p.drawRoundedRect(pill, 13, 13);
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        const QRectF inner = QRectF(rect()).adjusted(12, 0, -12, 0);
        // Joins a prefix and one share: with percents[0] at 75 the first label reads "AV 75%".
        auto label = [&](const char *prefix, int i) {
            return QLatin1String(prefix) + QString::number(m_balance.percents[i]) +
                   QLatin1Char('%');
        };
        // The first label follows the dominant colour, so it turns amber or red when another group
        // leads. The other two keep fixed colours.
        p.setPen(m_balance.dominant);
        p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, label("AV ", 0));
        p.setPen(kAmber);
        p.drawText(inner, Qt::AlignCenter, label("PU ", 1));
        p.setPen(kRed);
        p.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, label("ID ", 2));
    }

private:
    MembershipBalance m_balance = membershipBalance(0, 0, 0);
};

} // namespace

// Drops the entries of all users. A card that is still open keeps its own figures and writes a new
// entry after its next load.
void clearAssocAdminMembershipOverviewCache() {
    cacheByUserId().clear();
}

// `total` must not be 0; membershipBalance passes at least 1. For example, 5 of 8 is 62.5 and
// becomes 63.
int membershipPercent(int count, int total) {
    return int(std::lround(double(count) / double(total) * 100.0));
}

// Each share is rounded by itself, so the three need not add up to 100: groups of 1, 1 and 1 give
// 33 each, and 1, 1 and 6 give 13, 13 and 75.
MembershipBalance membershipBalance(int first, int second, int third) {
    // With three empty groups the divisor becomes 1, so every share is 0% instead of a division by
    // zero.
    const int total = std::max(1, first + second + third);
    MembershipBalance b;
    b.percents = {membershipPercent(first, total), membershipPercent(second, total),
                  membershipPercent(third, total)};
    // Ties go to the earlier group.
    const bool secondOverThird = second >= third;
    if (first >= second && first >= third)
        b.dominant = kGreen;
    else
        b.dominant = secondOverThird ? kAmber : kRed;
    // The larger of the second and third groups, not the runner-up of all three. Groups 6, 3, 1
    // give green and amber; groups 2, 5, 3 give amber for both.
    b.secondary = secondOverThird ? kAmber : kRed;
    return b;
}

// Returns a reference to one shared value, so assigning to it changes the delay for all cards.
std::chrono::milliseconds &MembershipOverview::revealDuration() {
    static std::chrono::milliseconds d{500};
    return d;
}

// The labels and the strip are built before either load path starts, because refresh() uses them
// without checking that they exist.
MembershipOverview::MembershipOverview(std::function<void()> onInitialLoadComplete,
                                       core::BackendClient *client, QWidget *parent)
    : QWidget(parent)
    , m_report(std::move(onInitialLoadComplete))
    , m_client(client) {
    (void)registeredClear;
    setObjectName(QStringLiteral("MembershipOverview"));
    const auto &palette = AppTheme::current().palette();
    const dashboards::CardFrame card = dashboards::buildCardFrame(
        this, QStringLiteral("membershipCard"), QStringLiteral("Membership Overview"));
    QFrame *frame = card.frame;
    QVBoxLayout *column = card.column;
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(14);
    // The keys link this table to refresh() and valueText(). A key changed here but not in
    // refresh() would make its lookup return null there.
    const struct {
        const char *label, *key;
        QColor color;
    } figures[] = {{"Active", "active", kGreen},         {"Pending", "pending", kAmber},
                   {"Inactive", "inactive", kRed},       {"Verified", "verified", kGreen},
                   {"Unverified", "unverified", kAmber}, {"Deleted", "deleted", kRed}};
    for (int i = 0; i < 6; ++i) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(4);
        auto *label = new QLabel(QLatin1String(figures[i].label), frame);
        label->setStyleSheet(
            QStringLiteral("font-size:12px;color:%1;").arg(palette.mutedText().name()));
        auto *value = new QLabel(frame);
        value->setObjectName(QStringLiteral("membershipValue_") + figures[i].key);
        value->setStyleSheet(QStringLiteral("font-size:24px;font-weight:700;"));
        auto *bar = new QFrame(frame);
        bar->setFixedSize(40, 4);
        bar->setStyleSheet(
            QStringLiteral("background:%1;border-radius:2px;").arg(figures[i].color.name()));
        cell->addWidget(label);
        cell->addWidget(value);
        cell->addWidget(bar);
        // Three cells to a row: figure 4, "Unverified", lands in row 1, column 1.
        grid->addLayout(cell, i / 3, i % 3);
        m_values.insert(QLatin1String(figures[i].key), value);
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    m_balance = new BalanceStrip(frame);
    column->addWidget(m_balance);

    _userId = service_support::signedInUserId(m_client);
    // Having no signed-in user and having no entry both end at constEnd(), so one test covers
    // them. The entry is copied into members before _loadStats() starts, since a load may insert
    // into the same hash.
    const auto cached = _userId ? cacheByUserId().constFind(*_userId) : cacheByUserId().constEnd();
    if (cached != cacheByUserId().constEnd()) {
        _associationId = cached->associationId;
        _stats = cached->stats;
        // Cached figures come from a load that has ended, so a gap among them is drawn as "--" and
        // not as 0.
        m_attempted = true;
        refresh();
        // Relies on the association id copied above. The reload that follows then replaces the
        // cached figures with current ones.
        _setupRealtimeSubscriptions();
        _loadStats();
        m_report.afterFirstFrame(this);
    } else {
        // No load has ended yet, so this first drawing shows 0 for all six figures.
        refresh();
        _initializeAndSubscribe();
    }
}

MembershipOverview::~MembershipOverview() {
    core::closeChannel(m_usersChannel);
    core::closeChannel(m_requestsChannel);
    core::closeChannel(m_activityChannel);
}

core::BackendClient &MembershipOverview::backend() const {
    return service_support::resolveClient(m_client);
}

// An unknown key finds no label and gives an empty string.
QString MembershipOverview::valueText(const QString &key) const {
    const QLabel *label = m_values.value(key);
    return label ? label->text() : QString();
}

// A known figure shows its number, including a real 0. An unknown one shows "0" before the first
// load has ended and "--" afterwards.
void MembershipOverview::refresh() {
    const std::pair<const char *, const std::optional<int> *> figures[] = {
        {"active", &_stats.active},         {"pending", &_stats.pending},
        {"inactive", &_stats.inactive},     {"verified", &_stats.verified},
        {"unverified", &_stats.unverified}, {"deleted", &_stats.deleted}};
    for (const auto &[key, value] : figures)
        m_values.value(QLatin1String(key))
            ->setText(*value        ? QString::number(**value)
                      : m_attempted ? QStringLiteral("--")
                                    : QStringLiteral("0"));
    // Unknown figures count as 0 here. Active 8, verified 6, pending 1, unverified 2, inactive 3
    // and deleted 0 make groups of 14, 3 and 3, so the strip shows 70%, 15% and 15%. An active
    // member enters twice, once as active and once as verified or unverified.
    static_cast<BalanceStrip *>(m_balance)->setGroups(
        _stats.active.value_or(0) + _stats.verified.value_or(0),
        _stats.pending.value_or(0) + _stats.unverified.value_or(0),
        _stats.inactive.value_or(0) + _stats.deleted.value_or(0));
}

// Not a coroutine itself: it fills in the steps and returns the task that runs them. The steps
// capture the bare `this`, and the widget is passed along as the first argument.
QCoro::Task<> MembershipOverview::_initializeAndSubscribe() {
    dashboards::FirstCardLoad steps;
    steps.setAssociation = [this](const QString &id) {
        _associationId = id;
    };
    steps.load = [this] {
        return _loadStats();
    };
    steps.subscribe = [this] {
        _setupRealtimeSubscriptions();
    };
    steps.finish = [this] {
        _finishLoading();
    };
    return dashboards::runFirstCardLoad(this, backend(), _userId, std::move(steps));
}

QCoro::Task<> MembershipOverview::_loadStats() {
    if (!_associationId)
        co_return;
    QPointer<MembershipOverview> self(this);
    core::BackendClient &client = backend();
    // A copy, so the queries share one id and do not depend on the member while the reads are
    // under way.
    const QString a = *_associationId;
    // Each read stands alone: one that fails leaves only its own figures as they were.
    const QString failure = QStringLiteral("Error loading stats: ");
    // All four travel at once and are taken in order: none waits for another's answer.
    const core::PostgrestQuery activeQuery = client.from("users")
                                                 .select("id, is_email_verified")
                                                 .eq("association_id", a)
                                                 .eq("is_active", true);
    const core::PostgrestQuery pendingQuery = client.from("association_join_requests")
                                                  .select("id")
                                                  .eq("association_id", a)
                                                  .eq("status", "pending");
    const core::PostgrestQuery inactiveQuery =
        client.from("users").select("id").eq("association_id", a).eq("is_active", false);
    // The "deleted" figure counts log rows of members leaving, not user rows, so a person with two
    // such rows counts twice.
    const core::PostgrestQuery leftQuery = client.from("activity_logs")
                                               .select("id")
                                               .eq("association_id", a)
                                               .eq("action", "leave")
                                               .eq("entity_type", "member");
    QCoro::Task<std::optional<QJsonArray>> activeRead = dashboards::readRows(activeQuery, failure);
    QCoro::Task<std::optional<QJsonArray>> pendingRead =
        dashboards::readRows(pendingQuery, failure);
    QCoro::Task<std::optional<QJsonArray>> inactiveRead =
        dashboards::readRows(inactiveQuery, failure);
    QCoro::Task<std::optional<QJsonArray>> leftRead = dashboards::readRows(leftQuery, failure);
    const std::optional<QJsonArray> active = co_await std::move(activeRead);
    const std::optional<QJsonArray> pending = co_await std::move(pendingRead);
    const std::optional<QJsonArray> inactive = co_await std::move(inactiveRead);
    const std::optional<QJsonArray> left = co_await std::move(leftRead);
    // The widget may have been destroyed during the awaits; no member may be touched before this
    // check.
    if (!self)
        co_return;
    // All three figures come from one read, so verified and unverified add up to active: 10 rows
    // with 7 flags set give 10, 7 and 3. A missing or null flag counts as unverified.
    if (active) {
        int verified = 0;
        for (const QJsonValue &row : *active)
            if (row.toObject().value("is_email_verified").toBool(false))
                ++verified;
        _stats.active = int(active->size());
        _stats.verified = verified;
        _stats.unverified = int(active->size()) - verified;
    }
    // An empty result sets 0, whereas a failed read leaves the earlier figure in place.
    if (pending)
        _stats.pending = int(pending->size());
    if (inactive)
        _stats.inactive = int(inactive->size());
    if (left)
        _stats.deleted = int(left->size());
    // Set even if all four reads failed, so that figures still unknown change from "0" to "--".
    m_attempted = true;
    refresh();
    _saveCache();
}

// Opens the channels once per card. A call without an association returns before the flag is set,
// so a later call can still subscribe.
void MembershipOverview::_setupRealtimeSubscriptions() {
    if (!_associationId || _isSubscribed)
        return;
    _isSubscribed = true;
    // The callbacks hold a QPointer because the channels are opened without being handed the
    // widget; a late message then finds null and does nothing.
    QPointer<MembershipOverview> self(this);
    // The association id is read when a change arrives, not when the channel is opened. Changes
    // that the check rules out cause no reload.
    auto ours = [self](const core::PostgresChangePayload &change) {
        if (self && core::mayConcernAssociation(change, self->_associationId))
            self->_loadStats();
    };
    m_usersChannel =
        core::openTableChannel(QStringLiteral("users_changes"), QStringLiteral("users"), ours);
    m_requestsChannel = core::openTableChannel(QStringLiteral("requests_changes"),
                                               QStringLiteral("association_join_requests"), ours);
    m_activityChannel = core::openTableChannel(
        QStringLiteral("activity_logs_changes"), QStringLiteral("activity_logs"),
        [self](const core::PostgresChangePayload &change) {
            // Log rows matter here just when a "leave" is added, so other actions, updates and
            // deletions are passed over. The reload's own query filters by association.
            if (self && change.eventType == core::PostgresChangeEvent::Insert &&
                change.newRecord.value("action").toString() == QLatin1String("leave"))
                self->_loadStats();
        });
}

// Also covers a first load that ended without an association: _loadStats() then returned early and
// left `m_attempted` false, and this redraw turns the zeros into dashes.
void MembershipOverview::_finishLoading() {
    m_report.afterReveal(this, revealDuration(), [this] {
        m_attempted = true;
        refresh();
    });
}

// Replaces the user's earlier entry. After a partly failed load the saved figures mix new values
// with kept ones, just as the card shows them. Without a user id nothing is cached.
void MembershipOverview::_saveCache() {
    if (_userId)
        cacheByUserId().insert(*_userId, CacheEntry{_associationId, _stats});
}

} // namespace kelmar::assoc_admin
