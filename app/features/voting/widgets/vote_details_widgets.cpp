/*
 * Builds small Qt widgets from the values passed in, laying each out once; none has a setter, so a
 * changed vote or selection needs new widgets. The helpers in the unnamed namespace return labels
 * without a parent, which a layout then adopts. Status badge, type badge and countdown chip each
 * choose a text and a colour and leave the drawing to votePill. Both cards follow one tap pattern:
 * a left-button release inside the card runs the stored callback, and the card leaves its own look
 * unchanged.
 */
#include "features/voting/widgets/vote_details_widgets.h"

#include "core/platform/clock.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"
#include "features/voting/widgets/vote_details_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kelmar::voting {

namespace {

// Purple marks a selected option and pink a selected candidate; the muted grey serves secondary
// text and unselected checks. The same constants also colour the badges, so changing one affects
// both uses.
const QColor kPurple{0x7C, 0x3A, 0xED};
const QColor kPink{0xDB, 0x27, 0x77};
const QColor kGreen{0x16, 0xA3, 0x4A};
const QColor kAmber{0xF5, 0x9E, 0x0B};
const QColor kMuted{0x6B, 0x72, 0x80};

QString rgba(const QColor &c, double alpha) {
    // `alpha` is a fraction from 0 to 1. arg() without an L flag formats numbers in the C locale,
    // so the decimal point cannot turn into a comma and split the value: kPurple at 0.08 gives
    // "rgba(124,58,237,0.08)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QLabel *label(const QString &text, const char *name, const QString &css = {}, bool wrap = true) {
    // Created without a parent; adding it to a widget's layout hands it over to that widget. A
    // label that is never placed stays with the caller.
    auto *l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    // Titles, names and statements come from vote records. With QLabel's default automatic format,
    // a text that looks like HTML would be rendered as markup instead of being shown as typed.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    if (!css.isEmpty())
        l->setStyleSheet(css);
    return l;
}

QLabel *iconLabel(const QString &name, int size, const QColor &colour) {
    auto *l = new QLabel;
    l->setPixmap(core::MaterialIcons::pixmap(name, size, colour));
    l->setFixedSize(size, size);
    return l;
}

QNetworkAccessManager *avatarNetwork() {
    // Created on first use and then shared by the candidate cards. It has no parent and is never
    // deleted, so closing one page does not take it away from cards on another.
    static auto *network = new QNetworkAccessManager;
    return network;
}

} // namespace

DetailLine::DetailLine(const QString &labelText, const QString &value, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("voteDetailLine"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    auto *name =
        label(labelText, "voteDetailLineLabel", QStringLiteral("color:%1;").arg(kMuted.name()));
    // The fixed width makes the values of stacked lines start at the same x position; a longer
    // label wraps inside its column.
    name->setFixedWidth(labelWidth);
    // Top alignment keeps the label beside the first line of a value that wraps over several.
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(name);
    row->addWidget(label(value, "voteDetailLineValue", QStringLiteral("font-weight:700;")), 1);
}

MetaPill::MetaPill(const QString &icon, const QString &text, QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("voteMetaPill"));
    // The id selector confines the rounded background to the frame. A sheet without a selector
    // would also apply to the icon and text labels inside it.
    setStyleSheet(QStringLiteral("#voteMetaPill{border-radius:14px;background:"
                                 "rgba(148,163,184,0.16);}"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 12, 5);
    row->setSpacing(6);
    row->addWidget(iconLabel(icon, 16, kMuted));
    // Wrapping is off so that the pill stays on one line.
    row->addWidget(label(text, "voteMetaPillText", {}, false));
}

QColor voteStatusColour(VoteStatus status) {
    switch (status) {
    case VoteStatus::draft:
        return QColor(0x64, 0x74, 0x8B);
    case VoteStatus::scheduled:
        return kPurple;
    case VoteStatus::active:
        return kGreen;
    case VoteStatus::closed:
        return QColor(0x4B, 0x55, 0x63);
    case VoteStatus::archived:
        return QColor(0x8B, 0x5C, 0xF6);
    case VoteStatus::cancelled:
        return QColor(0xEF, 0x44, 0x44);
    }
    // Reached only by a value that matches no case above, which still gets a readable neutral
    // badge.
    return kMuted;
}

QColor voteTypeColour(VoteType type) {
    switch (type) {
    case VoteType::quickPoll:
        return kPurple;
    case VoteType::formalVote:
        return QColor(0x0F, 0x76, 0x6E);
    case VoteType::leadershipElection:
        return kPink;
    case VoteType::referendum:
        return QColor(0x8B, 0x5C, 0xF6);
    case VoteType::budgetApproval:
        return kAmber;
    case VoteType::motionVote:
        return QColor(0x08, 0x91, 0xB2);
    case VoteType::opinionSurvey:
        return kGreen;
    }
    return kPurple;
}

// The pill comes back without a parent, so the caller has to place it in a layout or give it one.
// One colour yields both the faint fill and the text, which keeps a badge in a single hue.
QLabel *votePill(const QString &text, const QColor &colour, const char *objectName) {
    auto *pill = label(text, objectName,
                       QStringLiteral("border-radius:12px;padding:4px 10px;font-weight:700;"
                                      "background:%1;color:%2;")
                           .arg(rgba(colour, 0.12), colour.name()),
                       false);
    return pill;
}

QLabel *voteStatusBadge(VoteStatus status) {
    return votePill(voteLabel(status), voteStatusColour(status), "voteStatusBadge");
}

QLabel *voteTypeBadge(VoteType type) {
    return votePill(voteLabel(type), voteTypeColour(type), "voteTypeBadge");
}

QLabel *voteCountdownChip(const QDateTime &deadline) {
    // The text is fixed here and no timer is attached, so a later reading needs a new chip.
    return votePill(countdownText(deadline, platform::clock().now()), kAmber, "voteCountdownChip");
}

VotingChoiceCard::VotingChoiceCard(const QString &title, const QString &description, bool selected,
                                   bool disabled, std::function<void()> onTap, QWidget *trailing,
                                   QWidget *parent)
    : QFrame(parent)
    , m_selected(selected)
    , m_disabled(disabled)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("votingChoiceCard"));
    setProperty("selected", selected);
    setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Border and fill depend on `selected` alone. A disabled card that is selected keeps its
    // purple frame, so a choice still stands out when it can no longer be changed.
    setStyleSheet(selected
                      ? QStringLiteral("#votingChoiceCard{border:1.5px solid %1;border-radius:18px;"
                                       "background:%2;}")
                            .arg(kPurple.name(), rgba(kPurple, 0.08))
                      : QStringLiteral("#votingChoiceCard{border:1px solid rgba(148,163,184,0.45);"
                                       "border-radius:18px;}"));
    // Disabled wins over selected: such a card shows the filled check, but in grey.
    const QColor iconColour = disabled ? kMuted : selected ? kPurple : kMuted;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(iconLabel(selected ? QStringLiteral("check_circle")
                                      : QStringLiteral("radio_button_unchecked"),
                             22, iconColour),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, "votingChoiceTitle",
                           QStringLiteral("font-weight:700;%1")
                               .arg(disabled ? "color:" + kMuted.name() + ";" : QString())));
    // A blank description adds no label, which avoids an empty line under the title.
    if (!description.trimmed().isEmpty())
        texts->addWidget(label(description, "votingChoiceDescription",
                               QStringLiteral("color:%1;").arg(kMuted.name())));
    row->addLayout(texts, 1);
    // The layout reparents the trailing widget to this card, which then deletes it along with
    // itself; callers must not delete it as well. Null means the card has none.
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void VotingChoiceCard::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    // Qt sends the release to the widget that took the press even if the pointer has since left
    // it, so the rect test lets a user back out by dragging away. The callback is tested because
    // calling an empty std::function throws. Keep the call last: it may lead to the page being
    // rebuilt, and nothing of the card is read after it.
    if (!m_disabled && event->button() == Qt::LeftButton && rect().contains(event->pos()) &&
        m_onTap)
        m_onTap();
}

CandidatePreviewCard::CandidatePreviewCard(const VoteCandidateRecord &candidate, bool selected,
                                           std::function<void()> onTap, QWidget *parent)
    : QFrame(parent)
    , m_selected(selected)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("candidatePreviewCard"));
    setProperty("selected", selected);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(
        selected ? QStringLiteral("#candidatePreviewCard{border:1.5px solid %1;border-radius:18px;"
                                  "background:%2;}")
                       .arg(kPink.name(), rgba(kPink, 0.05))
                 : QStringLiteral("#candidatePreviewCard{border:1px solid "
                                  "rgba(148,163,184,0.45);border-radius:18px;}"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto *avatar = new QLabel;
    avatar->setObjectName(QStringLiteral("candidateAvatar"));
    // The sheet's 28-pixel radius is half of this side, which turns the tinted square into a
    // circle; change the two together.
    avatar->setFixedSize(56, 56);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("border-radius:28px;background:%1;color:%2;"
                                         "font-weight:800;font-size:18px;")
                              .arg(rgba(kPink, 0.14), kPink.name()));
    // A missing address and an empty one are treated alike: both lead to the initials.
    const QString address = candidate.avatarUrl.value_or(QString());
    if (!address.isEmpty())
        NetworkImage::load(avatar, address, 28, avatarNetwork());
    else
        avatar->setText(nameInitials(candidate.name));
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *head = new QHBoxLayout;
    // The stretch gives the name all spare width and pushes the check to the right edge.
    head->addWidget(label(candidate.name, "candidateName", QStringLiteral("font-weight:700;")), 1);
    head->addWidget(iconLabel(selected ? QStringLiteral("check_circle")
                                       : QStringLiteral("radio_button_unchecked"),
                              22, selected ? kPink : kMuted));
    texts->addLayout(head);
    texts->addWidget(label(candidate.positionTitle, "candidatePosition",
                           QStringLiteral("color:%1;font-weight:600;").arg(kPink.name())));
    // Bio and statement are added only when they hold more than whitespace, so candidates without
    // them get a shorter card with no gaps.
    if (!candidate.shortBio.trimmed().isEmpty())
        texts->addWidget(label(candidate.shortBio, "candidateBio"));
    if (!candidate.statement.trimmed().isEmpty())
        texts->addWidget(label(candidate.statement, "candidateStatement",
                               QStringLiteral("color:%1;").arg(kMuted.name())));
    row->addLayout(texts, 1);
}

void CandidatePreviewCard::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    // The same release rule as in VotingChoiceCard, but with no disabled state to test, so a
    // ballot that is closed has to ignore the tap in its callback.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && m_onTap)
        m_onTap();
}

} // namespace kelmar::voting
