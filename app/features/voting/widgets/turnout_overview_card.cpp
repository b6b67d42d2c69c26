/*
 * Turns one vote into two progress strips, turnout and quorum, and shows them under a section
 * title. turnoutOverviewStrips() derives the texts, values and colours, and setVote() hands them
 * to the strips, both at construction and for later updates.
 */
#include "features/voting/widgets/turnout_overview_card.h"

#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"

#include <QVBoxLayout>

namespace kelmar::voting {

// With 12 responses from 40 eligible members the turnout strip reads "12 of 40"; a required
// minimum of 50 makes the quorum strip read "50% required". When no quorum is required, the second
// bar follows turnout instead and reads "Not enforced", while Met or Pending still comes from
// quorumMet().
QList<ProgressStripState> turnoutOverviewStrips(const VoteRecord &vote) {
    const bool met = vote.quorumMet();
    return {{QStringLiteral("Turnout"), vote.turnoutRate(),
             QString::number(vote.responses.size()) + QStringLiteral(" of ") +
                 QString::number(vote.eligibleCount),
             vote.turnoutLabel(), QColor(0x7C3AED)},
            {QStringLiteral("Quorum"),
             vote.quorumRequired ? vote.quorumProgress() : vote.turnoutRate(),
             vote.quorumRequired
                 ? QString::number(vote.minimumTurnoutPercent) + QStringLiteral("% required")
                 : QStringLiteral("Not enforced"),
             met ? QStringLiteral("Met") : QStringLiteral("Pending"),
             met ? QColor(0x16A34A) : QColor(0xD97706)}};
}

TurnoutOverviewCard::TurnoutOverviewCard(const VoteRecord &vote, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("TurnoutOverviewCard"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new SectionTitle(QStringLiteral("Participation overview"),
                                       QStringLiteral("Track turnout, quorum confidence, and "
                                                      "current engagement at a glance.")));
    m_turnout = new _ProgressStrip;
    m_turnout->setObjectName(QStringLiteral("turnoutStrip"));
    m_quorum = new _ProgressStrip;
    m_quorum->setObjectName(QStringLiteral("quorumStrip"));
    column->addWidget(m_turnout);
    column->addWidget(m_quorum);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PremiumSurface(content, 20, 24));
    // Comes after both strips are created, since setVote() writes to them.
    setVote(vote);
}

void TurnoutOverviewCard::setVote(const VoteRecord &vote) {
    m_vote = vote;
    // The strips are matched by position: turnout first, quorum second.
    const QList<ProgressStripState> strips = turnoutOverviewStrips(vote);
    m_turnout->setState(strips[0]);
    m_quorum->setState(strips[1]);
}

} // namespace kelmar::voting
