/*
 * Drives a dashboard card from finding the association to keeping its rows current, while the
 * derived class supplies the loading and drawing. start either shows remembered rows and reloads
 * them, or goes through _loadAssociationId, which leads to load. finishLoad is the step after a
 * successful load and opens the realtime channel if it is not open yet. A change on that channel
 * passes through _debouncedRefresh and throttledReload back to load. Waiting code holds the card
 * by QPointer, since it may be destroyed meanwhile.
 */
#include "features/shared/widgets/association_feed_card.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmar {

using membership_ui::styledLabel;

AssociationFeedCard::AssociationFeedCard(const FeedCardLook &look, FeedCardChanges changes,
                                         QString userColumns, QWidget *parent)
    : QWidget(parent)
    , m_userId(service_support::signedInUserId(nullptr))
    , m_changes(std::move(changes))
    , m_userColumns(std::move(userColumns)) {
    setObjectName(look.objectName);
    // A QWidget subclass does not paint its style sheet's border by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#%1{border:1px solid palette(mid);border-radius:%2px;}")
                      .arg(look.objectName)
                      .arg(look.radius));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(18, 18, 18, 18);
    auto *head = new QHBoxLayout;
    head->addWidget(look.icon);
    head->addWidget(
        styledLabel(look.title, QStringLiteral("font-size:16px;font-weight:700;"), {}, false), 1);
    m_count =
        styledLabel({}, QStringLiteral("color:#6B7280;font-size:12px;"), look.countName, false);
    head->addWidget(m_count);
    v->addLayout(head);
    m_body = new QVBoxLayout;
    if (look.bodySpacing >= 0)
        m_body->setSpacing(look.bodySpacing);
    v->addLayout(m_body);
    v->addStretch();
}

AssociationFeedCard::~AssociationFeedCard() {
    // The card may outlive the backend client, so the channel is removed only while an instance
    // exists.
    if (m_channel && core::BackendClient::hasInstance())
        core::BackendClient::instance().removeChannel(m_channel);
}

// The base constructor cannot call this itself, because sync and load are pure virtual there. In
// the remembered case the channel is set up before the reload, so changes made during the reload
// are already being followed. The reload's task is dropped on purpose: a QCoro task starts at once
// and runs on without its handle.
void AssociationFeedCard::start(bool remembered) {
    if (remembered) {
        m_isLoading = false;
        sync();
        _setupRealtimeSubscriptions();
        load(true);
    } else {
        sync();
        _loadAssociationId();
    }
}

QCoro::Task<> AssociationFeedCard::_loadAssociationId() {
    if (!m_associationId.isEmpty()) {
        auto loadTask = load(false);
        co_await loadTask;
        co_return;
    }
    QPointer<AssociationFeedCard> self(this);
    try {
        auto ownUserRowTask = membership_ui::ownUserRow(m_userColumns);
        const std::optional<QJsonObject> row = co_await ownUserRowTask;
        // The card may have been destroyed during the look-up, so no member is touched before this
        // test.
        if (!self)
            co_return;
        if (!takeAssociation(row)) {
            // Nobody signed in, no users row or no association: nothing to wait for.
            m_isLoading = false;
            sync();
            co_return;
        }
        auto loadTask = load(false);
        co_await loadTask;
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading association: "),
                                      std::current_exception());
        if (self) {
            m_isLoading = false;
            associationFailed();
            sync();
        }
    }
}

void AssociationFeedCard::finishLoad() {
    ++m_loadCount;
    _saveCache();
    sync();
    _setupRealtimeSubscriptions();
    emit loaded();
}

void AssociationFeedCard::showCount(int total, const QString &one, const QString &many) {
    m_count->setText(total == 0
                         ? QString()
                         : QString::number(total) + QLatin1Char(' ') + (total == 1 ? one : many));
}

void AssociationFeedCard::_setupRealtimeSubscriptions() {
    // Without a backend instance m_subscribed stays false, so a later call can still subscribe;
    // once it is set, further calls return here.
    if (m_associationId.isEmpty() || m_subscribed || !core::BackendClient::hasInstance())
        return;
    m_subscribed = true;
    QPointer<AssociationFeedCard> self(this);
    m_channel = core::BackendClient::instance().channel(
        QStringLiteral("public:") + m_changes.table + QStringLiteral(":association_id=eq.") +
        m_associationId);
    m_channel
        ->onPostgresChanges(core::PostgresChangeEvent::All, QStringLiteral("public"),
                            m_changes.table,
                            [self](const core::PostgresChangePayload &change) {
                                if (!self || !self->m_changes.concerns(change.newRecord))
                                    return;
                                qCDebug(service_support::debugConsole).noquote()
                                    << self->m_changes.logLine + self->m_associationId;
                                self->_debouncedRefresh();
                            })
        .subscribe();
}

// The first change starts the timer and later ones do not restart it: with a pause of 500 ms,
// changes at 0, 100 and 400 ms cause one reload at 500 ms.
void AssociationFeedCard::_debouncedRefresh() {
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QPointer<AssociationFeedCard> self(this);
    platform::clock().singleShot(refreshThrottle, this, [self] {
        if (!self || self->m_associationId.isEmpty())
            return;
        throttledReload(self);
    });
}

// Static, so that it reaches the card only through the QPointer. `card` must be alive on entry,
// which the timer callback checks.
QCoro::Task<> AssociationFeedCard::throttledReload(QPointer<AssociationFeedCard> card) {
    auto reloadTask = card->load(true);
    co_await reloadTask;
    if (card)
        card->m_refreshPending = false;
}

} // namespace kelmar
