/*
 * Turns a vote record into the texts, colours and bar fraction of a tappable card, and paints the
 * card's own shapes. The `VoteCard` constructor builds the child widgets once, mostly empty, and
 * then calls `setVote`, the path by which vote data reaches them both at first and on later
 * updates. `setVote` asks free functions such as `voteCardStrip` and `voteStatusColor` what to
 * show, and hands the answers to pills, chips, the strip and clamped labels, which know nothing of
 * votes. A click or an activating key leaves the card as the `tapped` signal first and the
 * optional callback second.
 */
#include "features/voting/widgets/vote_card.h"

#include "core/platform/clock.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelmar::voting {

namespace {

// Shared between roles: purple is also the strip colour, the header tint and the fallback for
// unknown enum values, while green and amber also colour the viewer line. Changing one shifts all
// of these.
const QColor kPurple(0x7C3AED);
const QColor kGreen(0x16A34A);
const QColor kAmber(0xD97706);

bool darkTheme() {
    return core::AppTheme::current().mode() == core::ThemeMode::Dark;
}

QColor mutedColor() {
    return core::AppTheme::current().palette().mutedText();
}

// Works on its own copy, so shared constants such as `kPurple` keep their full opacity.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// Sets both text roles on a copy of the widget's palette, leaving its other colours alone.
// `ClampedLabel` paints with `WindowText`, so that role must be among them.
void setTextColor(QWidget *w, const QColor &color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

QFont weighted(QFont font, QFont::Weight weight, int pixelSize = 0) {
    font.setWeight(weight);
    // Zero means "keep the size the font came with"; Qt rejects a pixel size of zero or less with
    // a warning, so it is not passed on.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}

// A label named `name` in `font` at `weight` and `pixelSize`, in `color` when one is given.
QLabel *styledLabel(const char *name, const QFont &font, QFont::Weight weight, int pixelSize,
                    const QColor &color = {}) {
    // Created without a parent: the caller must add it to a layout, which then gives it an owner.
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(name));
    // vote titles, descriptions and organizers' names are shown as written
    l->setTextFormat(Qt::PlainText);
    l->setFont(weighted(font, weight, pixelSize));
    if (color.isValid())
        setTextColor(l, color);
    return l;
}

// Word-wrapped text cut with an ellipsis after `maxLines` lines; `text()` stays the whole text.
// Its height for a width is remembered, so re-laying a list of cards costs little.
class ClampedLabel final : public QLabel {
public:
    ClampedLabel(int maxLines, const char *name)
        : m_maxLines(maxLines) {
        setObjectName(QLatin1String(name));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag layouts would not call `heightForWidth`, and a text that wraps to two
        // lines would not get its second line's height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setFullText(const QString &text) {
        if (text == this->text())
            return;
        setText(text);
        // The remembered height belongs to the old text. Dropping it before asking for a new
        // layout makes the next measurement count lines afresh, even at an unchanged width.
        m_cachedWidth = -1;
        updateGeometry();
    }
    int heightForWidth(int width) const override {
        if (width != m_cachedWidth) {
            m_cachedWidth = width;
            // Height is the number of lines after clamping times the line spacing: two lines at a
            // spacing of 20 give 40, and an empty text gives 0. Just one width is remembered, so
            // asking for another replaces it.
            m_cachedHeight = int(layOut(width).size()) * fontMetrics().lineSpacing();
        }
        return m_cachedHeight;
    }
    // As wide as the text on one line, up to a comfortable reading width.
    QSize sizeHint() const override {
        // The spare pixel keeps a text measured to fit from wrapping through rounding. An advance
        // of 300 gives 301, one of 900 is capped at 520, and an empty text still gets 40.
        const int w = std::clamp(fontMetrics().horizontalAdvance(text()) + 1, 40, 520);
        return {w, heightForWidth(w)};
    }
    // A minimum width of 0 lets a narrow card squeeze the label below its text's width; the text
    // then wraps or is elided instead of forcing the card wider.
    QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

protected:
    void changeEvent(QEvent *event) override {
        // A new font changes both line breaks and line spacing, so the remembered height is
        // dropped before the base class reacts to the change.
        if (event->type() == QEvent::FontChange)
            m_cachedWidth = -1;
        QLabel::changeEvent(event);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const int spacing = fontMetrics().lineSpacing();
        int y = 0;
        // Lines are worked out again at the actual width by the same `layOut` that gave the
        // height, so what is painted agrees with what was measured. The cache holds a height and
        // no lines.
        for (const QString &line : layOut(width())) {
            painter.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += spacing;
        }
    }

private:
    // The lines shown at `width`, the last one elided when text remains.
    QStringList layOut(int width) const {
        QStringList lines;
        const QString full = text();
        if (full.isEmpty() || width <= 0)
            return lines;
        QTextLayout layout(full, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width has to be set before the line's length is read, as it decides where the
            // line breaks.
            line.setLineWidth(width);
            const int start = line.textStart();
            // The last allowed line takes all the remaining text, not just what the layout would
            // put on it, so that the ellipsis appears exactly when something is left over. With
            // `maxLines` 2, the first pass sees 0 lines against 1 and stores a wrapped line; the
            // second sees 1 and elides the rest. `simplified()` folds line breaks and runs of
            // spaces, since this text must stay on one row.
            if (int(lines.size()) == m_maxLines - 1) {
                lines << fontMetrics().elidedText(full.mid(start).simplified(), Qt::ElideRight,
                                                  width);
                break;
            }
            lines << full.mid(start, line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

    int m_maxLines;
    // -1 marks the cache as empty. Both fields are mutable because the const `heightForWidth`
    // fills them.
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};

// The colour is baked into the pixmap, so recolouring an icon means rendering a new one; a palette
// change does not reach it.
QLabel *iconLabel(const QString &name, const QColor &color, int size, const char *objectName) {
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(objectName));
    l->setFixedSize(size, size);
    l->setPixmap(core::MaterialIcons::pixmap(name, size, color));
    return l;
}

// Formats one moment as date, bullet, time. `setVote` joins two of these with a dash for start and
// end.
QString scheduleText(const QDateTime &at) {
    return core::AssociationTime::weekdayDate(at) + QStringLiteral(" \u2022 ") +
           core::AssociationTime::time(at);
}

} // namespace

// The value is passed on unclamped, as the bar clamps it when set. The status comes from
// `quorumMet()` in both branches, so it does not depend on which label was chosen. A
// `minimumTurnoutPercent` of 40 gives the caption "40% required".
ProgressStripState voteCardStrip(const VoteRecord &vote) {
    ProgressStripState s;
    if (vote.quorumRequired) {
        s.label = QStringLiteral("Quorum progress");
        s.value = vote.quorumProgress();
        s.caption = QString::number(vote.minimumTurnoutPercent) + QStringLiteral("% required");
    } else {
        s.label = QStringLiteral("Participation progress");
        s.value = vote.turnoutRate();
        s.caption = QStringLiteral("Live turnout");
    }
    s.status = vote.quorumMet() ? QStringLiteral("On track") : QStringLiteral("Building");
    s.color = kPurple;
    return s;
}

QString voteCardViewerText(const VoteRecord &vote, const QDateTime &now) {
    // Tested before the opening times, so a member who has voted keeps seeing the confirmation
    // after voting ends.
    if (vote.hasVoted)
        return QStringLiteral("Your response has been recorded.");
    return vote.isOpenForVoting(now) ? QStringLiteral("Waiting for your response.")
                                     : QStringLiteral("Voting is not open.");
}

QColor voteStatusColor(VoteStatus status) {
    switch (status) {
    case VoteStatus::draft:
        return QColor(0x64748B);
    case VoteStatus::scheduled:
        return kPurple;
    case VoteStatus::active:
        return kGreen;
    case VoteStatus::closed:
        // The one status colour that depends on the theme: a light grey on dark, a dark grey on
        // light. It is picked at the time of the call, and the pill then stores the result.
        return darkTheme() ? QColor(0xD1D5DB) : QColor(0x374151);
    case VoteStatus::archived:
        return QColor(0x8B5CF6);
    case VoteStatus::cancelled:
        return QColor(0xDC2626);
    }
    // Reached for a value outside the enumerators. With no `default` in the switch, compilers can
    // warn when a new status lacks a case.
    return kPurple;
}

QColor voteTypeColor(VoteType type) {
    switch (type) {
    case VoteType::quickPoll:
        return kPurple;
    case VoteType::formalVote:
        return QColor(0x0F766E);
    case VoteType::leadershipElection:
        return QColor(0xDB2777);
    case VoteType::referendum:
        return QColor(0x8B5CF6);
    case VoteType::budgetApproval:
        return kAmber;
    case VoteType::motionVote:
        return QColor(0x0891B2);
    case VoteType::opinionSurvey:
        return kGreen;
    }
    return kPurple;
}

// Progress strip -------------------------------------------------------------------------------

class _ProgressStrip::Bar final : public QWidget {
public:
    Bar() { setFixedHeight(10); }
    void set(double value, const QColor &color) {
        // Clamped here so that painting can multiply by the track width directly: a turnout of 1.2
        // fills the bar and does not run past it.
        m_value = std::clamp(value, 0.0, 1.0);
        m_color = color;
        update();
    }
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track = rect();
        p.setBrush(withAlpha(mutedColor(), 0.15));
        p.drawRoundedRect(track, 5, 5);
        if (m_value > 0) {
            p.setBrush(m_color);
            // The fill is at least 10 wide, because a corner radius of 5 needs that much for round
            // ends. On a 300-pixel track 0.02 would be 6 and is drawn as 10, while 0.5 gives 150.
            // Zero draws no fill at all.
            p.drawRoundedRect(QRectF(0, 0, std::max(10.0, track.width() * m_value), 10), 5, 5);
        }
    }

private:
    double m_value = 0;
    QColor m_color;
};

_ProgressStrip::_ProgressStrip(const ProgressStripState &state, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("votingProgressStrip"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *top = new QHBoxLayout;
    m_label = styledLabel("progressStripLabel", font(), QFont::DemiBold, 0);
    m_status = styledLabel("progressStripStatus", font(), QFont::Bold, 0);
    top->addWidget(m_label, 1);
    top->addWidget(m_status);
    layout->addLayout(top);
    m_bar = new Bar;
    m_bar->setObjectName(QStringLiteral("progressStripBar"));
    layout->addWidget(m_bar);
    m_caption = styledLabel("progressStripCaption", font(), QFont::Normal, 12, mutedColor());
    layout->addWidget(m_caption);
    // Must come last, since `setState` writes to the labels and the bar created above.
    setState(state);
}

// Rewrites every part without checking for a change; `VoteCard::setVote` compares states first to
// avoid needless work.
void _ProgressStrip::setState(const ProgressStripState &state) {
    m_state = state;
    m_label->setText(state.label);
    m_status->setText(state.status);
    setTextColor(m_status, state.color);
    m_caption->setText(state.caption);
    m_bar->set(state.value, state.color);
}

// Pill and meta chip -----------------------------------------------------------------------------

_Pill::_Pill(const QString &text, const QColor &color, double fillOpacity, QWidget *parent)
    : QLabel(text, parent)
    , m_fillOpacity(fillOpacity) {
    setObjectName(QStringLiteral("votingPill"));
    setTextFormat(Qt::PlainText);
    setContentsMargins(10, 4, 10, 4);
    setFont(weighted(font(), QFont::Bold, 12));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // `m_color` is still an invalid colour here, so a valid one passes the equality check in
    // `setColor` and reaches the palette.
    setColor(color);
}

void _Pill::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    setTextColor(this, color);
    update();
}

void _Pill::paintEvent(QPaintEvent *event) {
    {
        // The inner block ends this painter before `QLabel::paintEvent` opens its own, as a widget
        // may have one active painter at a time. The tint goes first so that the text lands on top
        // of it.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_color, m_fillOpacity));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    QLabel::paintEvent(event);
}

_MetaChip::_MetaChip(const QString &icon, const QString &label, QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("votingMetaChip"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 12, 5);
    layout->setSpacing(6);
    layout->addWidget(iconLabel(icon, mutedColor(), 14, "metaChipIcon"));
    m_label = styledLabel("metaChipLabel", font(), QFont::DemiBold, 12);
    m_label->setText(label);
    layout->addWidget(m_label);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void _MetaChip::setLabel(const QString &label) {
    m_label->setText(label);
}

QString _MetaChip::label() const {
    return m_label->text();
}

void _MetaChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(mutedColor(), 0.25), 1));
    p.setBrush(withAlpha(mutedColor(), 0.06));
    // The half-pixel inset centres the 1-pixel outline on the pixels at the edge; without it half
    // the line would fall outside the widget and be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0,
                      height() / 2.0);
}

// Vote card --------------------------------------------------------------------------------------

namespace {

// The card's tinted header block.
class HeaderBlock final : public QWidget {
public:
    HeaderBlock() { setObjectName(QStringLiteral("voteCardHeader")); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The theme is read at each repaint. The dark theme gets a stronger tint, 16% against 7%.
        p.setBrush(withAlpha(kPurple, darkTheme() ? 0.16 : 0.07));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

} // namespace

VoteCard::VoteCard(const VoteRecord &vote, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("VoteCard"));
    setProperty("card", true);
    setCursor(Qt::PointingHandCursor);
    // Lets the card take focus by Tab as well as by click, which `keyPressEvent` depends on.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    m_header = new HeaderBlock;
    auto *headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(14, 14, 14, 14);
    headerLayout->setSpacing(8);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(6);
    // The empty text and the purple are placeholders until `setVote` runs at the end of the
    // constructor.
    m_type = new _Pill(QString(), kPurple, 0.12);
    m_type->setObjectName(QStringLiteral("voteTypeBadge"));
    m_status = new _Pill(QString(), kPurple, 0.12);
    m_status->setObjectName(QStringLiteral("votingStatusBadge"));
    m_meetingLinked = new _Pill(QStringLiteral("Meeting linked"), kPurple);
    m_meetingLinked->setObjectName(QStringLiteral("voteCardMeetingLinked"));
    badges->addWidget(m_type);
    badges->addWidget(m_status);
    badges->addWidget(m_meetingLinked);
    badges->addStretch(1);
    headerLayout->addLayout(badges);
    auto *title = new ClampedLabel(2, "voteCardTitle");
    title->setFont(weighted(font(), QFont::Bold, 17));
    // The member is a plain `QLabel` pointer because `ClampedLabel` is local to this source.
    // `setVote` casts it back, so the title and the description must remain `ClampedLabel`
    // objects.
    m_title = title;
    headerLayout->addWidget(m_title);
    m_schedule = styledLabel("voteCardSchedule", font(), QFont::Medium, 12, mutedColor());
    headerLayout->addWidget(m_schedule);
    layout->addWidget(m_header);

    auto *description = new ClampedLabel(2, "voteCardDescription");
    setTextColor(description, mutedColor());
    m_description = description;
    layout->addWidget(m_description);

    auto *meta = new QHBoxLayout;
    meta->setSpacing(6);
    // The order is a contract with `setVote`, which fills the chips by index: eligible, voted,
    // turnout, anonymity. Add or move an icon here and the list there must follow.
    for (const char *icon : {"groups", "how_to_vote", "insights", "visibility"}) {
        auto *chip = new _MetaChip(QLatin1String(icon), QString());
        m_meta << chip;
        meta->addWidget(chip);
    }
    meta->addStretch(1);
    layout->addLayout(meta);

    m_strip = new _ProgressStrip;
    layout->addWidget(m_strip);

    auto *viewer = new QHBoxLayout;
    viewer->setSpacing(8);
    m_viewerIcon = new QLabel;
    m_viewerIcon->setObjectName(QStringLiteral("voteCardViewerIcon"));
    m_viewerIcon->setFixedSize(18, 18);
    viewer->addWidget(m_viewerIcon);
    m_viewer = styledLabel("voteCardViewer", font(), QFont::DemiBold, 13);
    viewer->addWidget(m_viewer, 1);
    layout->addLayout(viewer);
    // Takes up spare height, so a card stretched by its container keeps its content together at
    // the top.
    layout->addStretch(1);

    // Runs once every child exists and has been adopted by a layout. `setVote` shows or hides some
    // of them, and showing a widget that has no parent would open it as a window.
    setVote(vote);
    setCompact(false);
}

void VoteCard::setVote(const VoteRecord &vote) {
    m_vote = vote;
    m_type->setText(voteLabel(vote.type));
    m_type->setColor(voteTypeColor(vote.type));
    const QColor statusColor = voteStatusColor(vote.status);
    m_status->setText(voteLabel(vote.status));
    m_status->setColor(statusColor);
    m_meetingLinked->setColor(statusColor);
    m_meetingLinked->setVisible(vote.linkedMeetingId.has_value());
    static_cast<ClampedLabel *>(m_title)->setFullText(vote.title);
    m_schedule->setText(scheduleText(vote.startAt) + QStringLiteral(" - ") +
                        scheduleText(vote.endAt));
    static_cast<ClampedLabel *>(m_description)->setFullText(vote.description);
    m_description->setVisible(!vote.description.isEmpty());
    // One text per chip, in the order the constructor made them. With 120 eligible and 45
    // responses the first two read "120 eligible" and "45 voted".
    const QStringList meta{
        QString::number(vote.eligibleCount) + QStringLiteral(" eligible"),
        QString::number(vote.responses.size()) + QStringLiteral(" voted"), vote.turnoutLabel(),
        vote.isAnonymous ? QStringLiteral("Anonymous") : QStringLiteral("Named")};
    for (int i = 0; i < meta.size(); ++i)
        m_meta[i]->setLabel(meta[i]);
    const ProgressStripState strip = voteCardStrip(vote);
    // Skips the label updates and the repaint when a re-read brings the same figures.
    if (!(strip == m_strip->state()))
        m_strip->setState(strip);
    const bool voted = vote.hasVoted;
    const QString viewerText = voteCardViewerText(vote, platform::clock().now());
    // Comparing the text is enough to keep icon and colour right: a recorded vote has its own
    // wording, so the text changes whenever `voted` does. Going from waiting to not open changes
    // the words but stays amber.
    if (viewerText != m_viewer->text() || m_viewerIcon->pixmap().isNull()) {
        const QColor color = voted ? kGreen : kAmber;
        m_viewerIcon->setPixmap(core::MaterialIcons::pixmap(
            voted ? QStringLiteral("verified") : QStringLiteral("pending"), 18, color));
        m_viewer->setText(viewerText);
        setTextColor(m_viewer, color);
    }
}

void VoteCard::setCompact(bool compact) {
    m_compact = compact;
    // An empty alignment lets the header fill the layout's width; `AlignLeft` holds it to its
    // preferred width at the left edge.
    layout()->setAlignment(m_header, compact ? Qt::Alignment() : Qt::AlignLeft);
}

void VoteCard::mousePressEvent(QMouseEvent *event) {
    // Accepting the left press makes Qt send the matching release to this card. Other buttons are
    // ignored and pass on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void VoteCard::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    // The release must still be inside the card, so pressing and then dragging off cancels the
    // tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
        if (m_onTap)
            m_onTap();
    }
}

void VoteCard::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit tapped();
        if (m_onTap)
            m_onTap();
        // Returning without the base class leaves the event accepted, so a parent does not handle
        // the same key too. Other keys go to `QFrame` and can travel on.
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace kelmar::voting
