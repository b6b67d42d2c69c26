// The results and analytics of one vote: participation, the current outcome with its draw
// handling, every option or candidate with its votes and share, and on named votes who took
// part. It is live: the live results of (role, vote id) read the vote again on every change of
// its rows heard over realtime and every few seconds, and the page shows what they hold, keeping
// the last results on screen while a read is under way. Managers can schedule a rerun of a tied
// vote that has ended.
#pragma once

#include "core/providers/subscription.h"
#include "features/meetings/models/meetings_types.h"

#include <QDateTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {
class MeetingsShell;
}

namespace kelmar::voting {

struct VoteRecord;

class VoteResultsPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int mobileWidth = 760;

    VoteResultsPage(meetings::MeetingsRole role, QString voteId, QWidget *parent = nullptr);
    ~VoteResultsPage() override;

    meetings::MeetingsRole role() const { return m_role; }
    const QString &voteId() const { return m_voteId; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void render();
    QWidget *buildResults(const VoteRecord &vote);
    QWidget *buildWinnerPanel(const VoteRecord &vote);
    QWidget *buildBoard(const VoteRecord &vote);
    QWidget *buildParticipationList(const VoteRecord &vote);
    QCoro::Task<> _scheduleRerun();

    meetings::MeetingsRole m_role;
    QString m_voteId;
    MeetingsShell *m_shell = nullptr;
    bool m_mobile = false;
    core::Subscription m_watch;
};

} // namespace kelmar::voting
