// The association's governance workspace: headline metrics, the most urgent item, statistics,
// and the vote queue under search, tabs and filter chips. Managers get the create action.
// The queue keeps one card per loaded vote: typing, a tab or a chip only shows, hides and
// re-places them, and a re-read gives each card its newer record. The data comes from the
// dashboard provider of the page's role, which keeps its value on screen while it reads again.
#pragma once

#include "core/providers/subscription.h"
#include "features/meetings/models/meetings_types.h"
#include "features/voting/models/vote_tab.h"
#include "features/voting/models/voting_hub_model.h"

#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QVBoxLayout;

namespace kelmar {
class MeetingsShell;
}

namespace kelmar::voting {

struct VotingDashboardData;
class VoteCard;

class VotingHubPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int mobileWidth = 760;
    static constexpr int desktopWidth = 1200;

    VotingHubPage(meetings::MeetingsRole role, VoteTab initialTab, QWidget *parent = nullptr);
    ~VotingHubPage() override;

    meetings::MeetingsRole role() const { return m_role; }
    VoteTab initialTab() const { return m_initialTab; }
    const VotingHubFilter &filter() const { return m_filter; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    enum class Layout { mobile, tablet, desktop };
    Layout layoutClass() const;
    void render();
    void applyLayout();
    QWidget *buildContent(const VotingDashboardData &data);
    void forgetContent();
    void renderSummary(const VotingDashboardData &data);
    // One card per loaded vote: the newer record for a known vote, a card for a new one.
    void syncCards();
    void renderQueue();
    void showEmptyState();
    QCoro::Task<> _openCreateVote();
    QCoro::Task<> openVote(QString voteId);
    void refresh();
    // A pull's re-read of the dashboard, awaited while the ring spins.
    QCoro::Task<> refreshNow();

    meetings::MeetingsRole m_role;
    VoteTab m_initialTab;
    VotingHubFilter m_filter;
    MeetingsShell *m_shell = nullptr;
    QWidget *m_createButton = nullptr;
    QWidget *m_createIcon = nullptr;
    QVBoxLayout *m_summary = nullptr;
    QVBoxLayout *m_queue = nullptr;
    QWidget *m_queueTitle = nullptr;
    QWidget *m_cardsBox = nullptr;
    QWidget *m_emptyState = nullptr;
    bool m_emptyForSearch = false;
    QHash<QString, VoteCard *> m_cards;
    // The ids of the cards placed, in order: an unchanged list leaves the grid as it is.
    QStringList m_listedIds;
    QList<VoteRecord> m_votes;
    Layout m_layout = Layout::desktop;
    core::Subscription m_watch;
};

} // namespace kelmar::voting
