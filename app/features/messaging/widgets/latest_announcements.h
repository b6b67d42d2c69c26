// The dashboards' card of the association's newest announcements. It shows the list it last
// loaded for the same user at once (from a per-user cache that the sign-out purge empties),
// keeps itself current over a realtime channel on `announcements` (one silent reload per burst
// of changes, after a debounce), opens the full list with "View All >", and reports the end of
// its first load once: after the reveal time of a non-silent load, or after the first frame when
// it starts from the cache.
//
// Object names: "LatestAnnouncements", "cardTitle", "viewAllAnnouncements",
// "announcementPlaceholder", "announcementsCardEmpty", and the tiles of announcement_tile.h.
#pragma once

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace kelmar::core {
class RealtimeChannel;
struct PostgresChangePayload;
} // namespace kelmar::core

namespace kelmar::messaging {

// Empties every user's entry of the card's cache.
void clearLatestAnnouncementsCache();

class LatestAnnouncements final : public QFrame {
    Q_OBJECT
public:
    // How long a non-silent load takes to reveal its result, and how long a burst of changes
    // waits before its one reload; both run on the clock seam.
    static constexpr std::chrono::milliseconds kRevealDuration{500};
    static constexpr std::chrono::milliseconds kRefreshDebounce{500};
    static constexpr int kPlaceholderRows = 2;

    LatestAnnouncements(int limit, bool showHeading, bool showViewAll,
                        std::function<void()> onInitialLoadComplete, QWidget *parent = nullptr);
    LatestAnnouncements(int limit, std::function<void()> onInitialLoadComplete,
                        QWidget *parent = nullptr)
        : LatestAnnouncements(limit, true, true, std::move(onInitialLoadComplete), parent) {}
    ~LatestAnnouncements() override;

    int limit() const { return m_limit; }
    bool isLoading() const { return m_loading; }
    const QList<QJsonObject> &announcements() const { return m_announcements; }
    core::RealtimeChannel *channel() const;

    // A change seen on the card's channel.
    void _onAnnouncementChange(const core::PostgresChangePayload &change);

private:
    QCoro::Task<> _loadAnnouncements(bool silent = false);
    void _finishLoading();
    void _notifyInitialLoadComplete();
    void _setupRealtimeSubscriptions();
    void _debouncedRefreshAnnouncements();
    QCoro::Task<> refreshNow();
    void sync();

    int m_limit;
    std::function<void()> m_onInitialLoadComplete;
    QList<QJsonObject> m_announcements;
    bool m_loading = true;
    std::optional<QString> m_associationId;
    std::optional<QString> m_userId;
    QPointer<core::RealtimeChannel> m_channel;
    bool m_channelSetUp = false;
    bool m_refreshScheduled = false;
    bool m_reported = false;
    QVBoxLayout *m_rows;
};

} // namespace kelmar::messaging
