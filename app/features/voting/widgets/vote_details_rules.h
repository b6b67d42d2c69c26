// The decisions of a vote's details page that do not need a screen: who may see results, which
// actions a viewer gets and how they pair up on a narrow window, how a tap changes the ballot's
// selection, and the ballot's texts. The page draws what these return.
#pragma once

#include "features/meetings/models/meetings_types.h"
#include "features/voting/models/voting_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kelmar::voting {

// Managers always; others when results show at once, or after close once the vote has ended
// (closed, archived or cancelled). The backend applies the same rule to what it returns.
bool viewerMaySeeResults(const VoteRecord &vote, meetings::MeetingsRole role);

// The entries of the action row, in order, by their button texts.
QStringList detailsActionLabels(const VoteRecord &vote, meetings::MeetingsRole role);
// Two labels share a compact row when both are short and together still fit.
bool canPairCompactButtons(const QString &first, const QString &second);
int buttonFlexForLabel(const QString &label);
// The compact rows: each holds one or two indexes into `labels`.
QList<QList<int>> compactActionRows(const QStringList &labels);

// Ballot selection. Options toggle only on a multiple-choice vote, candidates only when several
// winners are elected; every other tap makes the tapped id the whole selection.
bool optionTapToggles(VoteOptionMode mode);
bool candidateTapToggles(VoteMethod method);
void applyBallotTap(QStringList &selection, const QString &id, bool toggles);
// Fills both selections from the stored response while both are empty; true when it did.
bool primeBallotSelection(const VoteRecord &vote, QStringList &options, QStringList &candidates);

QString ballotSubtitle(const VoteRecord &vote, const QDateTime &now);
// The notice a viewer who may not vote sees instead of the submit button.
QString ineligibleBallotNotice(const VoteRecord &vote, const QDateTime &now);

// Time left until `deadline`: "2h 5m left" under a day, else "1d 3h left"; never negative.
QString countdownText(const QDateTime &deadline, const QDateTime &now);
// The avatar letters of a name: first letters of its first and last word, "A" for none.
QString nameInitials(const QString &name);

} // namespace kelmar::voting
