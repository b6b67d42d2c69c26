/*
 * Shows the votes linked to one meeting as a list of clickable rows. The constructor builds a
 * fixed header and an empty list layout, then watches the provider entry for this meeting and
 * role; render() rebuilds the list from that entry's current state. Opening a vote or the builder
 * pushes a page with refresh() as its follow-up, which invalidates the entry so that the watch can
 * bring in the new list.
 */
#include "features/voting/widgets/meeting_linked_votes_card.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/voting/pages/create_vote_page.h"
#include "features/voting/pages/vote_details_page.h"
#include "features/voting/providers/voting_provider.h"
#include "features/voting/widgets/vote_details_widgets.h"
#include "features/voting/widgets/voting_navigation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::voting {

// The strings are moved into members before the body runs, so the body must use m_meetingId and
// not the emptied parameter; role is only copied and stays usable.
MeetingLinkedVotesCard::MeetingLinkedVotesCard(QString meetingId, QString meetingTitle,
                                               QString category, meetings::MeetingsRole role,
                                               QWidget *parent)
    : QFrame(parent)
    , m_meetingId(std::move(meetingId))
    , m_meetingTitle(std::move(meetingTitle))
    , m_category(std::move(category))
    , m_role(role) {
    setObjectName(QStringLiteral("MeetingLinkedVotesCard"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Linked votes"));
    title->setStyleSheet(QStringLiteral("font-weight:700;font-size:16px;"));
    header->addWidget(title, 1);
    if (isVotingManagerRole(role)) {
        auto *create = new QPushButton(QStringLiteral("Create vote"));
        create->setObjectName(QStringLiteral("meetingCreateVoteButton"));
        connect(create, &QPushButton::clicked, this, [this] { openCreateVote(); });
        header->addWidget(create);
    }
    layout->addLayout(header);
    // A nested layout for the rows alone, so render() can empty it without touching the header. It
    // has to exist before the first render().
    m_list = new QVBoxLayout;
    layout->addLayout(m_list);
    m_watch = core::ProviderScope::root().watch(meetingLinkedVotesProvider({m_meetingId, role}),
                                                this, [this] { render(); });
    render();
}

// Draws nothing itself: the redraw comes through the constructor's watch, so both must use the
// same meeting and role pair.
void MeetingLinkedVotesCard::refresh() {
    core::ProviderScope::root().invalidate(meetingLinkedVotesProvider({m_meetingId, m_role}));
}

void MeetingLinkedVotesCard::render() {
    // takeAt() hands over the layout item, but an item does not own its widget, so both are
    // deleted. The loop ends when the empty layout returns null.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto &state =
        core::ProviderScope::root().read(meetingLinkedVotesProvider({m_meetingId, m_role}));
    if (!state.hasValue()) {
        m_list->addWidget(new QLabel(QStringLiteral("Loading linked votes…")));
        return;
    }
    if (state.value().isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No votes are linked to this meeting yet."));
        none->setObjectName(QStringLiteral("meetingLinkedVotesEmpty"));
        m_list->addWidget(none);
        return;
    }
    for (const VoteRecord &vote : state.value()) {
        // The row is one button (the whole row opens the vote) holding its texts and badges.
        auto *row = new QPushButton;
        row->setObjectName(QStringLiteral("meetingLinkedVote"));
        row->setProperty("voteId", vote.id);
        row->setFlat(true);
        row->setAccessibleName(vote.title);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(8);
        auto *name = new QLabel(vote.title);
        name->setObjectName(QStringLiteral("meetingLinkedVoteTitle"));
        // Plain text keeps a title that contains markup from being rendered as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(QStringLiteral("font-weight:600;"));
        auto *turnout = new QLabel(vote.turnoutLabel());
        turnout->setObjectName(QStringLiteral("meetingLinkedVoteTurnout"));
        QLabel *status = voteStatusBadge(vote.status);
        QLabel *type = voteTypeBadge(vote.type);
        // Mouse events pass through the labels to the button beneath, so the row presses and
        // highlights as one target.
        for (QLabel *label : {name, turnout, status, type})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(name, 1);
        line->addWidget(turnout);
        line->addWidget(status);
        line->addWidget(type);
        // A push button takes its size from its own text and icon, both absent here, and not from
        // the layout inside it; without this minimum the labels could be cut off.
        row->setMinimumHeight(line->sizeHint().height());
        // The id is copied because `vote` refers to a list element that may be gone by the time of
        // the click.
        connect(row, &QPushButton::clicked, this, [this, id = vote.id] { openVote(id); });
        m_list->addWidget(row);
    }
}

QCoro::Task<> MeetingLinkedVotesCard::openCreateVote() {
    VoteDraft draft;
    draft.linkedMeetingId = m_meetingId;
    draft.linkedMeetingTitle = m_meetingTitle;
    // An empty category leaves the draft's own default in place.
    if (!m_category.isEmpty())
        draft.category = m_category;
    return pushThen(this, new CreateVotePage(m_role, std::nullopt, draft), [this] { refresh(); });
}

QCoro::Task<> MeetingLinkedVotesCard::openVote(QString voteId) {
    return pushThen(this, new VoteDetailsPage(m_role, voteId), [this] { refresh(); });
}

} // namespace kelmar::voting
