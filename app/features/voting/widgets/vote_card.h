// The hub's card of one governance item, and the small pieces the voting screens draw with it:
// the progress strip, the meta chip and the "Meeting linked" pill (the countdown and initials
// rules are the details pages', in vote_details_rules.h). Every piece draws what it is given and
// reads nothing else; the card can be given a newer record of its vote, so a list keeps its cards
// across re-reads.
#pragma once

#include "features/voting/models/voting_models.h"

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QLabel>

#include <functional>

namespace kelmar::voting {

// What a progress strip shows.
struct ProgressStripState {
    QString label;
    double value = 0; // a fraction, drawn clamped to 0..1
    QString caption;
    QString status;
    QColor color;
    bool operator==(const ProgressStripState &) const = default;
};

// The vote card's strip: quorum progress when a quorum is required, else participation.
ProgressStripState voteCardStrip(const VoteRecord &vote);
// The viewer line of the card at `now`.
QString voteCardViewerText(const VoteRecord &vote, const QDateTime &now);

// A label at the left and a status at the right in the strip's colour, a rounded 10-pixel bar
// filled to the value, and the caption under it.
class _ProgressStrip final : public QWidget {
    Q_OBJECT
public:
    explicit _ProgressStrip(const ProgressStripState &state = {}, QWidget *parent = nullptr);
    void setState(const ProgressStripState &state);
    const ProgressStripState &state() const { return m_state; }

private:
    class Bar;
    ProgressStripState m_state;
    QLabel *m_label;
    QLabel *m_status;
    QLabel *m_caption;
    Bar *m_bar;
};

// A fully rounded label on a tint of its colour (`fillOpacity` of it).
class _Pill final : public QLabel {
    Q_OBJECT
public:
    _Pill(const QString &text, const QColor &color, double fillOpacity = 0.14,
          QWidget *parent = nullptr);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    double m_fillOpacity;
};

// A neutral rounded chip with a small muted icon and a label.
class _MetaChip final : public QFrame {
    Q_OBJECT
public:
    _MetaChip(const QString &icon, const QString &label, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
};

// The colour families of the status and type badges.
QColor voteStatusColor(VoteStatus status);
QColor voteTypeColor(VoteType type);

// One governance item in the hub's queue; the whole card is one tap target.
class VoteCard final : public QFrame {
    Q_OBJECT
public:
    explicit VoteCard(const VoteRecord &vote, std::function<void()> onTap = {},
                      QWidget *parent = nullptr);

    const VoteRecord &vote() const { return m_vote; }
    // Shows a newer record of the vote (the viewer line is worked out anew too).
    void setVote(const VoteRecord &vote);
    // Below the desktop width the header block spans the card; otherwise it hugs its content.
    void setCompact(bool compact);

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    VoteRecord m_vote;
    std::function<void()> m_onTap;
    QWidget *m_header;
    _Pill *m_type;
    _Pill *m_status;
    _Pill *m_meetingLinked;
    QLabel *m_title;
    QLabel *m_schedule;
    QLabel *m_description;
    QList<_MetaChip *> m_meta;
    _ProgressStrip *m_strip;
    QLabel *m_viewerIcon;
    QLabel *m_viewer;
    bool m_compact = false;
};

} // namespace kelmar::voting
