// The association's community: the composer, then the merged timeline of the members' posts and
// the platform broadcasts, fifteen posts at a time as the user scrolls; on wide windows the
// member dashboard's sections on the left and the members with their presence on the right.
// Each signed-in user's last timeline is kept for 25 minutes (as long as its image addresses
// stay valid) and shown at once on reopening while a fresh first page loads.
#pragma once

#include "core/navigation/member_rail.h"
#include "features/community/models/community_models.h"
#include "features/community/services/community_service.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace kelmar {
class MasonryLayout;
class PullToRefresh;
} // namespace kelmar

namespace kelmar::community {

class CommunityComposer;

// The member rail: one avatar per member, most recently seen first, with a presence dot.
class CommunityMemberRail final : public QWidget {
    Q_OBJECT
public:
    static constexpr int railWidth = 88;
    explicit CommunityMemberRail(QWidget *parent = nullptr);
    void setMembers(const QList<CommunityMemberPresence> &members);
    // "Name · Online" / "Name", "Association member" without a name; online as of now.
    static QString tooltipFor(const CommunityMemberPresence &member);
    static bool isOnline(const CommunityMemberPresence &member);

private:
    QVBoxLayout *m_list = nullptr;
};

class CommunityFeedPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int scrollTriggerDistance = 300;
    static constexpr int railsWidth = 1080;
    static constexpr int wideTimelineWidth = 640;
    static constexpr int maxContentWidth = 1360;
    static constexpr int cacheMinutes = 25;

    explicit CommunityFeedPage(QWidget *parent = nullptr);
    ~CommunityFeedPage() override;

    QCoro::Task<> _load(bool refresh = false, bool showLoading = true);
    void _onScroll();
    void _applyPostChange(std::optional<CommunityPost> updated, std::optional<QString> removedId);
    void _toggleRail();

    const QList<CommunityPost> &posts() const { return m_posts; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    bool isAdmin() const { return m_isAdmin; }
    const std::optional<QString> &error() const { return m_error; }
    bool showsRails() const;
    bool timelineIsWide() const;
    const CommunityService &service() const { return *m_service; }
    QScrollArea *scrollArea() const;
    // How many cards the last change of the list built (the others stayed).
    int lastBuiltCards() const { return m_lastBuilt; }
    // Cards that hold their widgets now (those far from the view keep only their height).
    int builtCardCount() const;

    // Drops every user's kept timeline (tests).
    static void clearCache();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void writeCache();
    void rebuildCards();
    void appendCards(int from);
    bool keepCards();
    void replaceCard(int index);
    void scheduleRecycle();
    void recycleCards();
    // The card of `post`, made inside `holder`.
    QWidget *cardFor(const CommunityPost &post, QWidget *holder);
    void syncState();
    void syncLayout();

    std::shared_ptr<CommunityService> m_service;
    QList<CommunityPost> m_posts;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    bool m_isAdmin = false;
    QList<CommunityMemberPresence> m_members;
    std::optional<QString> m_error;
    int m_refreshes = 0;
    int m_lastBuilt = 0;
    bool m_savedCardsWaiting = false; // a reopening's saved posts, built after the first turn

    core::MemberRail m_rail;
    bool m_collapsed = false;
    bool m_showLabels = true;
    QHBoxLayout *m_columns = nullptr;
    CommunityMemberRail *m_memberRail = nullptr;
    PullToRefresh *m_pull = nullptr;
    QWidget *m_timeline = nullptr;
    CommunityComposer *m_composer = nullptr;
    QWidget *m_stateHost = nullptr;
    QWidget *m_cardsHost = nullptr;
    QLabel *m_moreIndicator = nullptr;
    QList<QWidget *> m_holders;
    bool m_builtWide = false;
    bool m_recycleQueued = false;
};

} // namespace kelmar::community
