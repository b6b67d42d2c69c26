// The display pieces of a vote's details page and its ballot: the rule lines, the header pills
// and badges, the countdown chip, the option and candidate cards, and the participation
// overview. Each draws what it is given and reports taps through its callback.
#pragma once

#include "features/voting/models/voting_models.h"

#include <QDateTime>
#include <QFrame>
#include <QString>

#include <functional>

class QLabel;

namespace kelmar::voting {

// One governance rule: the muted label in a 120-pixel column, the bold value beside it.
class DetailLine final : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 120;
    DetailLine(const QString &label, const QString &value, QWidget *parent = nullptr);
};

// A small rounded pill with an icon and a text.
class MetaPill final : public QFrame {
    Q_OBJECT
public:
    MetaPill(const QString &icon, const QString &text, QWidget *parent = nullptr);
};

// A fully rounded pill in a colour family (fill at 12 %), the text in the full colour.
QLabel *votePill(const QString &text, const QColor &colour, const char *objectName);
QColor voteStatusColour(VoteStatus status);
QColor voteTypeColour(VoteType type);
QLabel *voteStatusBadge(VoteStatus status);
QLabel *voteTypeBadge(VoteType type);
// The amber chip with the time left until `deadline`, worked out when it is made.
QLabel *voteCountdownChip(const QDateTime &deadline);

// A ballot option: leading check (filled when selected), title, description when not blank,
// and the trailing element (the count, when the viewer may see results). Disabled cards ignore
// taps and show muted.
class VotingChoiceCard final : public QFrame {
    Q_OBJECT
public:
    VotingChoiceCard(const QString &title, const QString &description, bool selected, bool disabled,
                     std::function<void()> onTap, QWidget *trailing = nullptr,
                     QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_selected;
    bool m_disabled;
    std::function<void()> m_onTap;
};

// A ballot candidate: avatar (picture or initials), name with its check, position, bio and
// statement. A tap always reports; the ballot decides whether it counts.
class CandidatePreviewCard final : public QFrame {
    Q_OBJECT
public:
    CandidatePreviewCard(const VoteCandidateRecord &candidate, bool selected,
                         std::function<void()> onTap, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_selected;
    std::function<void()> m_onTap;
};

} // namespace kelmar::voting
