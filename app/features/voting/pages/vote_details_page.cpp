/*
 * Shows one governance vote in full and lets the viewer cast a ballot or run lifecycle actions on
 * it. While visible, the page watches a provider keyed by role and vote id; notifications go to
 * render(), which picks an error, loading or content body, and showVote() copies the record into
 * m_vote and rebuilds the widgets from it. Ballot taps change the two selection members and redraw
 * just the ballot column, so picks live outside the widgets that show them. The service actions
 * are coroutines: they call the voting service, check that the page still exists, then report the
 * outcome. Where they change this vote, they invalidate the cached providers, so the new state
 * comes back through render() instead of being patched in place.
 */
#include "features/voting/pages/vote_details_page.h"

#include "features/voting/pages/vote_results_page.h"
#include "features/voting/widgets/turnout_overview_card.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_style_sheet.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"
#include "features/voting/pages/create_vote_page.h"
#include "features/voting/providers/voting_provider.h"
#include "features/voting/widgets/vote_details_rules.h"
#include "features/voting/widgets/vote_details_widgets.h"
#include "features/voting/widgets/vote_rerun_dialog.h"
#include "features/voting/widgets/voting_kit.h"
#include "features/voting/widgets/voting_navigation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmar::voting {

namespace {

const QColor kPurple{0x7C, 0x3A, 0xED};
const QColor kGreen{0x16, 0xA3, 0x4A};
const QColor kAmber{0xB4, 0x53, 0x09};
const QColor kMuted{0x6B, 0x72, 0x80};
constexpr std::chrono::seconds kSnackDuration{4};

// Builds a wrapping label whose object name doubles as a style and lookup key. The format is fixed
// to plain text because QLabel otherwise detects rich text by itself: a title typed as
// "<b>Budget</b>" must show its tags, not turn bold.
QLabel *text(const QString &value, const char *name, const QString &css = {}) {
    auto *l = new QLabel(value);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!css.isEmpty())
        l->setStyleSheet(css);
    return l;
}

// An attachment's file name and size on one line, cut with the whole line in its tooltip.
QLabel *fileLine(const QString &value, const QString &css) {
    auto *l = new ElidedLabel;
    l->setObjectName(QStringLiteral("voteAttachmentMeta"));
    // Set before the text, so a file name that looks like markup is never read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(value);
    l->setStyleSheet(css);
    return l;
}

// A titled surface of the page holding `body` under its heading.
QWidget *section(const char *name, const QString &title, const QString &subtitle, QWidget *body) {
    // Adding `body` to the layout makes it a child of `content`, so the caller hands it over and
    // must not delete it. `name` becomes the object name of the outer surface, not of the body.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new SectionTitle(title, subtitle));
    column->addWidget(body);
    auto *surface = new PremiumSurface(content);
    surface->setObjectName(QLatin1String(name));
    return surface;
}

// Stacks the items top to bottom without outer margins and takes them over as children. An empty
// list gives an empty widget, which is why the callers that want a "nothing yet" line add it to
// the list themselves.
QWidget *column(QList<QWidget *> items, int spacing = 10) {
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items)
        layout->addWidget(item);
    return w;
}

// Maps an audit entry's severity to its dot colour. The match is exact and case-sensitive, and an
// unrecognised word falls through to violet, so a new severity still draws without a change here.
QColor severityColor(const QString &severity) {
    if (severity == QLatin1String("success"))
        return QColor(0x16, 0xA3, 0x4A);
    if (severity == QLatin1String("warning"))
        return QColor(0xF5, 0x9E, 0x0B);
    if (severity == QLatin1String("error"))
        return QColor(0xEF, 0x44, 0x44);
    return QColor(0x8B, 0x5C, 0xF6);
}

// The icon name and button style of one action label; `filled` marks the emphasised look with a
// white icon, the rest are outlined with a purple one.
struct ActionLook {
    const char *icon;
    bool filled;
};

// Looks up the appearance by the visible label itself. The same strings are compared in
// actionButton() to choose the handler, so renaming an action means changing both places, or the
// button keeps working with the wrong icon or shows an icon and does nothing.
ActionLook actionLook(const QString &label) {
    static const QHash<QString, ActionLook> looks{
        {QStringLiteral("Edit"), {"edit", false}},
        {QStringLiteral("Publish"), {"publish", true}},
        {QStringLiteral("Duplicate"), {"content_copy", false}},
        {QStringLiteral("Cancel"), {"cancel", false}},
        {QStringLiteral("Close now"), {"lock_clock", false}},
        {QStringLiteral("Share"), {"share", false}},
        {QStringLiteral("Export results"), {"download", false}},
        {QStringLiteral("View voter list"), {"groups", false}}};
    // A label missing from the table gets the neutral dots icon and the outlined style instead of
    // failing.
    return looks.value(label, {"more_horiz", false});
}

// The disabled rule is taken from the theme in force at the time of the call and baked into the
// string, so a button has to be rebuilt or restyled to follow a later theme change.
QString filledButtonCss() {
    return QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                          "border-radius:12px;padding:10px 16px;font-weight:700;}") +
           core::disabledButtonRule(core::AppTheme::current().palette());
}

QString outlinedButtonCss() {
    return QStringLiteral("QPushButton{border:1px solid rgba(124,58,237,0.45);color:#6D28D9;"
                          "border-radius:12px;padding:10px 16px;font-weight:600;"
                          "background:transparent;}");
}

// A dialog of a title, a body and "Close".
QCoro::Task<> showTextDialog(QWidget *context, QString name, QString title, QWidget *body) {
    // The strings are taken by value because the coroutine frame keeps using its own copies after
    // the caller has moved on. `context` serves just for finding the navigator, before the first
    // suspension.
    core::AppNavigator *navigator = core::AppNavigator::of(context);
    if (!navigator) {
        // This function owns `body` from the call on. Without a navigator it never gets a parent,
        // so it has to be deleted here or it would leak.
        delete body;
        co_return;
    }
    auto *panel = new QWidget;
    panel->setObjectName(name);
    panel->setMinimumWidth(420);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(
        text(title, "voteDialogTitle", QStringLiteral("font-size:18px;font-weight:800;")));
    layout->addWidget(body, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), panel);
    close->setObjectName(QStringLiteral("voteDialogClose"));
    QObject::connect(close, &QPushButton::clicked, panel,
                     [panel] { membership_ui::closePopup(panel); });
    row->addWidget(close);
    layout->addLayout(row);
    // Resumes when the dialog is closed; the result is dropped because "Close" carries no answer.
    co_await navigator->showDialog(panel);
}

// "Cancel" or "Confirm"; true only for "Confirm".
QCoro::Task<bool> confirmSubmission(QWidget *context, QString message) {
    // With no navigator the question cannot be asked, and an unasked question counts as a refusal,
    // so nothing is submitted.
    core::AppNavigator *navigator = core::AppNavigator::of(context);
    if (!navigator)
        co_return false;
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("voteConfirmDialog"));
    panel->setMinimumWidth(380);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(text(QStringLiteral("Confirm submission"), "voteDialogTitle",
                           QStringLiteral("font-size:18px;font-weight:800;")));
    layout->addWidget(text(message, "voteConfirmMessage"));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    cancel->setObjectName(QStringLiteral("voteConfirmCancel"));
    auto *confirm = new QPushButton(QStringLiteral("Confirm"), panel);
    confirm->setObjectName(QStringLiteral("voteConfirmOk"));
    QObject::connect(cancel, &QPushButton::clicked, panel,
                     [panel] { membership_ui::closePopup(panel); });
    // Passes true as the popup's result, while Cancel closes without one. That difference is all
    // the caller's answer rests on.
    QObject::connect(confirm, &QPushButton::clicked, panel,
                     [panel] { membership_ui::closePopup(panel, true); });
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    // An empty QVariant converts to false, so a dialog that ends without a value reads as "not
    // confirmed".
    const QVariant result = co_await navigator->showDialog(panel);
    co_return result.toBool();
}

// An already finished task, for functions that return another task directly and are not coroutines
// themselves. Such a function cannot use co_return for its early exit; see _editVote().
QCoro::Task<> nothing() {
    co_return;
}

// Turns a caught error into the tail of a snack message. An error saying "vote closed" becomes
// "Exception: vote closed", and showFailure() puts its lead-in in front of that.
QString failureText(const std::exception &e) {
    return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
}

} // namespace

// Builds the frame and a loading body but reads nothing yet: the subscription starts in
// showEvent(). A page that is constructed and never shown therefore costs no read.
VoteDetailsPage::VoteDetailsPage(meetings::MeetingsRole role, QString voteId, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
    , m_voteId(std::move(voteId)) {
    setObjectName(QStringLiteral("VoteDetailsPage"));
    m_shell = new VotingShell(QStringLiteral("Governance Details"), QString(), {}, [this] {
        if (auto *navigator = core::AppNavigator::of(this))
            navigator->maybePop();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // Both width flags are stored before any content exists, because the builders read the members
    // and resizeEvent() compares against them to see whether a breakpoint was crossed.
    m_compact = compact();
    m_wraps = wraps();
    m_shell->setBody(new VotingLoadingState);
}

void VoteDetailsPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Read while on screen: openers may build the page before a navigator shows it.
    if (m_watch.isActive())
        return;
    // Started again on each show that finds no active watch, since hideEvent() cancels it. The
    // guard above keeps a repeated show event from subscribing twice.
    m_watch = core::ProviderScope::root().watch(voteDetailsProvider({m_role, m_voteId}), this,
                                                [this] { render(); });
    // Draws at once what the provider holds now, without waiting for a notification. It also
    // brings a page that was covered up to date when it comes back.
    render();
}

// Covered or closed, the page lets its reads and their clock go.
void VoteDetailsPage::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Ends the subscription but leaves m_vote, the selections and the widgets alone, so the page
    // returns with its last content and any unsent picks.
    m_watch.cancel();
}

VoteDetailsPage::~VoteDetailsPage() = default;

// Rebuilds only when a breakpoint is crossed. Dragging the window edge sends a stream of resize
// events, and rebuilding the whole content on each would be wasteful when neither flag has
// changed.
void VoteDetailsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (compact() == m_compact && wraps() == m_wraps)
        return;
    m_compact = compact();
    m_wraps = wraps();
    // Needs both a record and a content body. In the loading and error states there is nothing to
    // lay out again; the new flags are already stored for the next build.
    if (m_vote && m_pull)
        showVote(*m_vote);
}

// Chooses the body for the provider's current state. Errors are tested first, then loading, then
// the value, so state.value() is reached only when a value is there.
void VoteDetailsPage::render() {
    const auto &state = core::ProviderScope::root().read(voteDetailsProvider({m_role, m_voteId}));
    if (state.hasError()) {
        // Neither scrollable nor pulled: the panel's button is the way back.
        m_pull = nullptr;
        // The body that held these widgets is about to be replaced, so the pointers are cleared
        // first. With m_vote gone too, renderBallot(), the tap handlers and resizeEvent() return
        // early instead of working on the old content.
        m_ballotHost = nullptr;
        m_vote.reset();
        m_showingError = true;
        auto *retry = new QPushButton(QStringLiteral("Try again"));
        retry->setObjectName(QStringLiteral("voteDetailsRetry"));
        // Only invalidates. The new state arrives through the watch, and m_showingError keeps this
        // panel up in the meantime instead of flashing the loading body.
        connect(retry, &QPushButton::clicked, this, [this] { invalidateDetails(); });
        auto *panel = new VotingEmptyState(
            QStringLiteral("Governance item unavailable"),
            QStringLiteral("We could not open this vote right now. Pull to refresh or try again "
                           "shortly."),
            retry);
        panel->setObjectName(QStringLiteral("voteDetailsError"));
        m_shell->setBody(panel);
        return;
    }
    if (state.isLoading() || !state.hasValue()) {
        // A re-read keeps what is shown (the vote, or the error panel) until it lands.
        if (!m_pull && !m_showingError)
            m_shell->setBody(new VotingLoadingState);
        return;
    }
    // Cleared once a value is in hand, so a later loading state is judged by whether m_pull
    // exists.
    m_showingError = false;
    showVote(state.value());
}

// Draws the record and keeps the scroll position. The pull container is made once and reused; only
// its content is replaced, so a re-read does not throw the reader back to the top.
void VoteDetailsPage::showVote(const VoteRecord &vote) {
    // resizeEvent() passes *m_vote itself, in which case no copy is needed. Otherwise the page
    // takes its own copy, because handlers use the record long after this call. From here on use
    // *m_vote, not `vote`, which may refer to the provider's state.
    if (m_vote.get() != &vote)
        m_vote = std::make_unique<VoteRecord>(vote);
    // Runs before the widgets are built, since the cards read the selections to decide which of
    // them is drawn as chosen.
    primeBallotSelection(*m_vote, m_optionSelection, m_candidateSelection);
    int scrolled = 0;
    if (!m_pull) {
        m_pull = new PullToRefresh([this] { return refreshNow(); });
        m_pull->setObjectName(QStringLiteral("voteDetailsPull"));
        m_shell->setBody(m_pull);
    } else {
        // Read before the content is swapped; afterwards the scroll bar belongs to the new, not
        // yet laid out content.
        scrolled = m_pull->scrollArea()->verticalScrollBar()->value();
    }
    // The old layout goes away with the old content. buildContent() sets the pointer again before
    // it draws the ballot.
    m_ballotHost = nullptr;
    m_pull->setContent(buildContent(*m_vote));
    if (scrolled > 0) {
        // Waits one turn of the event loop because a scroll bar clamps to its range, and the range
        // is not right until the new content is laid out: setting 600 now could end up as 0. The
        // guarded pointer covers the container being deleted in between.
        QPointer<PullToRefresh> pull(m_pull);
        QTimer::singleShot(0, this, [pull, scrolled] {
            if (pull)
                pull->scrollArea()->verticalScrollBar()->setValue(scrolled);
        });
    }
}

// The task behind the pull gesture. It finishes only when the new read has landed or failed, so
// whoever awaits it knows when the refresh is over; the drawing itself is done by render() through
// the watch.
QCoro::Task<> VoteDetailsPage::refreshNow() {
    const VoteDetailsKey key{m_role, m_voteId};
    core::ProviderScope::root().invalidate(voteDetailsProvider(key));
    try {
        const auto &provider = voteDetailsProvider(key);
        // Kept in a named local so the task object lives across the whole wait.
        auto futureTask = provider.future(core::ProviderScope::root());
        co_await futureTask;
    } catch (const std::exception &) {
        // The error panel says it.
    }
}

// Marks this vote's cached read as stale. With the watch active, the reload comes back through
// render(), so callers do not redraw the page themselves.
void VoteDetailsPage::invalidateDetails() {
    core::ProviderScope::root().invalidate(voteDetailsProvider({m_role, m_voteId}));
}

// Covers the dashboard of the same role, which lists votes and would otherwise keep showing the
// old status or miss a duplicate. This page does not read it, so nothing here redraws.
void VoteDetailsPage::invalidateHub() {
    core::ProviderScope::root().invalidate(votingDashboardProvider(m_role));
}

// The lead-in says what failed and the rest says why. Checks made on the page itself, such as an
// empty ballot, pass an empty lead-in.
void VoteDetailsPage::showFailure(const QString &leadIn, const QString &failure) {
    membership_ui::showColoredSnackBar(this, leadIn + failure, membership_ui::kRed, kSnackDuration,
                                       QStringLiteral("votingErrorSnack"));
}

// Places two panels side by side, or one above the other when compact. It reads m_compact at build
// time, so crossing the breakpoint requires a rebuild, which resizeEvent() triggers.
QWidget *VoteDetailsPage::pair(QWidget *first, QWidget *second) const {
    auto *w = new QWidget;
    // The casts give both branches of the conditional one common type; the two layout classes do
    // not convert to each other.
    QBoxLayout *layout = m_compact ? static_cast<QBoxLayout *>(new QVBoxLayout(w))
                                   : static_cast<QBoxLayout *>(new QHBoxLayout(w));
    layout->setObjectName(QStringLiteral("voteDetailsPair"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Side by side, top alignment lets a short panel keep its own height instead of stretching to
    // match its neighbour. Stacked, the empty alignment lets each panel fill the full width.
    layout->addWidget(first, 1, m_compact ? Qt::Alignment() : Qt::AlignTop);
    layout->addWidget(second, 1, m_compact ? Qt::Alignment() : Qt::AlignTop);
    return w;
}

QWidget *VoteDetailsPage::buildContent(const VoteRecord &vote) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("voteDetailsContent"));
    auto *layout = new QVBoxLayout(content);
    const int inset = m_compact ? 8 : 16;
    layout->setContentsMargins(inset, 8, inset, 24);
    layout->setSpacing(16);
    layout->addWidget(_buildHero(vote));

    auto *ballot = new QWidget;
    // Must be set before renderBallot(), which does nothing without it. Giving the ballot a host
    // of its own is what allows a tap to redraw that column alone.
    m_ballotHost = new QVBoxLayout(ballot);
    m_ballotHost->setContentsMargins(0, 0, 0, 0);
    renderBallot();
    layout->addWidget(pair(_buildParticipationColumn(vote), ballot));
    layout->addWidget(pair(_buildResultsPreview(vote), _buildAuditTrail(vote)));
    layout->addWidget(_buildAttachments(vote));
    // Takes up spare height, so short content stays at the top of a tall window.
    layout->addStretch(1);
    return content;
}

QWidget *VoteDetailsPage::_buildHero(const VoteRecord &vote) {
    auto *body = new QWidget;
    QBoxLayout *layout = m_compact ? static_cast<QBoxLayout *>(new QVBoxLayout(body))
                                   : static_cast<QBoxLayout *>(new QHBoxLayout(body));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(_buildHeaderMeta(vote), 1, m_compact ? Qt::Alignment() : Qt::AlignTop);
    layout->addWidget(_buildActionRow(vote), 1, m_compact ? Qt::Alignment() : Qt::AlignTop);
    // Depends on the meeting id, not the title: a linked vote whose title is missing still reads
    // "Linked to ", with nothing after it.
    const QString badge = vote.linkedMeetingId
                              ? QStringLiteral("Linked to ") + vote.linkedMeetingTitle.value_or("")
                              : QStringLiteral("Governance item");
    auto *hero = new VotingHeroCard(vote.title, vote.description, body, badge);
    hero->setObjectName(QStringLiteral("voteDetailsHero"));
    return hero;
}

QWidget *VoteDetailsPage::_buildHeaderMeta(const VoteRecord &vote) {
    auto *first = new QWidget;
    auto *firstRow = new FlowLayout(8, first);
    firstRow->addWidget(voteTypeBadge(vote.type));
    firstRow->addWidget(voteStatusBadge(vote.status));
    // Shown selected and inert: it states the vote's anonymity, it filters nothing.
    firstRow->addWidget(
        votePill(vote.isAnonymous ? QStringLiteral("Anonymous") : QStringLiteral("Named"), kPurple,
                 "voteAnonymityChip"));
    // The countdown appears only for active votes; in other states the start and end pills below
    // carry the dates.
    if (vote.status == VoteStatus::active)
        firstRow->addWidget(voteCountdownChip(vote.scheduledEndAt));
    auto *second = new QWidget;
    auto *secondRow = new FlowLayout(8, second);
    secondRow->addWidget(new MetaPill(QStringLiteral("schedule"),
                                      QStringLiteral("Starts ") + plainDateTimeText(vote.startAt)));
    secondRow->addWidget(new MetaPill(QStringLiteral("timer_off"),
                                      QStringLiteral("Ends ") + plainDateTimeText(vote.endAt)));
    secondRow->addWidget(
        new MetaPill(QStringLiteral("people"),
                     QString::number(vote.eligibleCount) + QStringLiteral(" eligible")));
    if (vote.linkedAgendaItemId)
        secondRow->addWidget(
            new MetaPill(QStringLiteral("list"), vote.linkedAgendaItemTitle.value_or(QString())));
    auto *meta = column({first, second}, 12);
    meta->setObjectName(QStringLiteral("voteHeaderMeta"));
    return meta;
}

// Makes the button for one action, taking both its look and its handler from the label.
QWidget *VoteDetailsPage::actionButton(const QString &label) {
    const ActionLook look = actionLook(label);
    auto *button = new QPushButton(label);
    button->setObjectName(QStringLiteral("voteDetailsAction"));
    button->setIcon(core::MaterialIcons::icon(QLatin1String(look.icon),
                                              look.filled ? QColor(Qt::white) : kPurple));
    button->setStyleSheet(look.filled ? filledButtonCss() : outlinedButtonCss());
    button->setCursor(Qt::PointingHandCursor);
    // The label is captured by value because the button outlives this call. The returned tasks are
    // dropped on purpose: a QCoro task starts running when called and carries on without its
    // handle, so each action has to handle its own errors. A label with no branch does nothing.
    connect(button, &QPushButton::clicked, this, [this, label] {
        if (label == QLatin1String("Edit"))
            _editVote();
        else if (label == QLatin1String("Publish"))
            _updateStatus(VoteStatus::scheduled);
        else if (label == QLatin1String("Duplicate"))
            _duplicateVote();
        else if (label == QLatin1String("Cancel"))
            _updateStatus(VoteStatus::cancelled);
        else if (label == QLatin1String("Close now"))
            _updateStatus(VoteStatus::closed);
        else if (label == QLatin1String("Share"))
            _shareVote();
        else if (label == QLatin1String("Export results"))
            _exportResults();
        else if (label == QLatin1String("View voter list"))
            _showVoterList();
    });
    return button;
}

// detailsActionLabels() decides which actions this role gets for this vote; here they are only
// laid out. Wide enough, they flow at their natural width, otherwise they form rows that fill the
// surface.
QWidget *VoteDetailsPage::_buildActionRow(const VoteRecord &vote) {
    const QStringList labels = detailsActionLabels(vote, m_role);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("voteDetailsActions"));
    if (m_wraps) {
        auto *flow = new FlowLayout(10, body);
        for (const QString &label : labels)
            flow->addWidget(actionButton(label));
    } else {
        auto *rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(10);
        // Each row is a list of indexes into `labels`, not the labels themselves, so both must
        // come from the same call.
        for (const QList<int> &row : compactActionRows(labels)) {
            auto *line = new QHBoxLayout;
            line->setSpacing(10);
            for (int index : row) {
                QWidget *button = actionButton(labels[index]);
                button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                // Two buttons in a row share the width by the weight of their labels. In a row of
                // any other size each gets 1, so a single button spans the full width.
                line->addWidget(button, row.size() == 2 ? buttonFlexForLabel(labels[index]) : 1);
            }
            rows->addLayout(line);
        }
    }
    return section("voteActionSurface", QStringLiteral("Actions"),
                   QStringLiteral("Lifecycle controls, sharing, exports, and trustworthy access "
                                  "points."),
                   body);
}

QWidget *VoteDetailsPage::_buildParticipationColumn(const VoteRecord &vote) {
    QList<QWidget *> lines;
    lines << new DetailLine(QStringLiteral("Organizer"),
                            vote.createdByName + QStringLiteral(" • ") + vote.createdByRole);
    lines << new DetailLine(QStringLiteral("Eligibility"), vote.eligibility.summaryLabel);
    lines << new DetailLine(QStringLiteral("Vote editing"),
                            vote.allowVoteEditing ? QStringLiteral("Allowed before closing")
                                                  : QStringLiteral("Locked after submission"));
    lines << new DetailLine(QStringLiteral("Quorum"),
                            vote.quorumRequired ? QString::number(vote.minimumTurnoutPercent) +
                                                      QStringLiteral("% required")
                                                : QStringLiteral("Not required"));
    // Indexed by the enum's integer value, so the order must follow the declaration of the enum: 0
    // gives "Visible immediately", 2 gives "Admin only". A value beyond the list yields an empty
    // text, as QList::value() does not fail on a bad index.
    static const QStringList visibility{QStringLiteral("Visible immediately"),
                                        QStringLiteral("Visible after close"),
                                        QStringLiteral("Admin only")};
    lines << new DetailLine(QStringLiteral("Results"),
                            visibility.value(int(vote.resultVisibility)));
    // Notes made only of spaces count as none, so no empty line is drawn.
    if (!vote.adminNotes.trimmed().isEmpty())
        lines << new DetailLine(QStringLiteral("Admin notes"), vote.adminNotes);
    QWidget *rules = section("voteGovernanceRules", QStringLiteral("Governance rules"),
                             QStringLiteral("Every important eligibility and result control "
                                            "shown clearly for trust."),
                             column(lines, 2));
    auto *participation = column({new TurnoutOverviewCard(vote), rules}, 16);
    participation->setObjectName(QStringLiteral("voteParticipationColumn"));
    return participation;
}

// Replaces just the ballot column from m_vote, the selections and m_submitting. It may be called
// at any time: with no host or no record, as after an error, it returns without effect.
void VoteDetailsPage::renderBallot() {
    if (!m_ballotHost || !m_vote)
        return;
    // Later, not now: a tap on one of the old cards is still being delivered.
    while (QLayoutItem *item = m_ballotHost->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Hidden at once because the actual deletion waits for the event loop; otherwise the
            // old and new ballots could both show for a moment.
            old->hide();
            old->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so the item is
        // deleted here and the widget separately above.
        delete item;
    }
    m_ballotHost->addWidget(_buildBallotColumn(*m_vote));
}

// Changes the selection, not the card. The option mode decides whether the tap toggles or
// replaces, and the redraw then shows the result on every card.
void VoteDetailsPage::tapOption(const QString &id) {
    if (!m_vote)
        return;
    applyBallotTap(m_optionSelection, id, optionTapToggles(m_vote->optionMode));
    // A ballot emptied by its last tap takes the stored choice again, as every draw does.
    primeBallotSelection(*m_vote, m_optionSelection, m_candidateSelection);
    renderBallot();
}

// The same path as tapOption(), on the candidate list and with the voting method deciding how a
// tap counts.
void VoteDetailsPage::tapCandidate(const QString &id) {
    if (!m_vote)
        return;
    applyBallotTap(m_candidateSelection, id, candidateTapToggles(m_vote->voteMethod));
    primeBallotSelection(*m_vote, m_optionSelection, m_candidateSelection);
    renderBallot();
}

// Builds cards for either the candidates or the options, then a submit button or a notice. The
// time is read once, so the cards, the notice and the subtitle all judge the vote at the same
// moment.
QWidget *VoteDetailsPage::_buildBallotColumn(const VoteRecord &vote) {
    const QDateTime now = platform::clock().now();
    // A submitted vote that may not be changed offers no change: the service would refuse it.
    const bool locked = vote.hasVoted && !vote.allowVoteEditing;
    // All four conditions are needed. For example, an eligible viewer of an open vote who has
    // voted, with editing off, has locked = true and so interactive = false. During a submission
    // m_submitting turns it off as well, which blocks taps and a second send.
    const bool interactive =
        vote.isEligibleVoter && vote.isOpenForVoting(now) && !m_submitting && !locked;
    const bool showCounts = viewerMaySeeResults(vote, m_role);
    QList<QWidget *> items;
    if (vote.isElection()) {
        for (const VoteCandidateRecord &c : vote.candidates) {
            // The candidate card takes no disabled flag here, unlike the option card, so the
            // callback itself checks `interactive`. The id is copied, as the record may be
            // replaced while the card still exists.
            auto *card = new CandidatePreviewCard(c, m_candidateSelection.contains(c.id),
                                                  [this, interactive, id = c.id] {
                                                      if (interactive)
                                                          tapCandidate(id);
                                                  });
            card->setProperty("candidateId", c.id);
            items << card;
        }
    } else {
        for (const VoteOptionRecord &o : vote.options) {
            // Stays null when the viewer may not see results, so the tally never gets into the
            // widget tree, not even hidden.
            QLabel *count = nullptr;
            if (showCounts)
                count = text(QString::number(o.voteCount), "votingChoiceCount",
                             QStringLiteral("font-size:18px;font-weight:800;"));
            auto *card = new VotingChoiceCard(
                o.label, o.description, m_optionSelection.contains(o.id), !interactive,
                [this, id = o.id] { tapOption(id); }, count);
            card->setProperty("optionId", o.id);
            items << card;
        }
    }
    // Tests eligibility and the lock, not `interactive`: before voting opens, an eligible member
    // who has not voted sees the button disabled, while a member whose answer is final gets the
    // notice in its place.
    if (vote.isEligibleVoter && !locked) {
        auto *submit = new QPushButton(vote.hasVoted ? QStringLiteral("Update my vote")
                                                     : QStringLiteral("Submit my vote"));
        submit->setObjectName(QStringLiteral("voteSubmitButton"));
        submit->setStyleSheet(filledButtonCss());
        submit->setEnabled(interactive);
        submit->setProperty("submitting", m_submitting);
        submit->setIcon(core::MaterialIcons::icon(m_submitting    ? QStringLiteral("hourglass_top")
                                                  : vote.hasVoted ? QStringLiteral("restart_alt")
                                                                  : QStringLiteral("verified_user"),
                                                  Qt::white));
        connect(submit, &QPushButton::clicked, this, [this] { _submitVote(); });
        items << submit;
    } else {
        items << text(ineligibleBallotNotice(vote, now), "voteBallotNotice",
                      QStringLiteral("font-weight:700;color:%1;background:rgba(245,158,11,0.12);"
                                     "border-radius:12px;padding:12px;")
                          .arg(kAmber.name()));
    }
    QWidget *surface =
        section("voteBallotColumn",
                vote.isElection() ? QStringLiteral("Candidates") : QStringLiteral("Ballot options"),
                ballotSubtitle(vote, now), column(items, 10));
    return surface;
}

// Shows the leading outcome, or a bare notice if this viewer may not see results yet.
QWidget *VoteDetailsPage::_buildResultsPreview(const VoteRecord &vote) {
    const bool visible = viewerMaySeeResults(vote, m_role);
    const QString subtitle =
        visible ? QStringLiteral("Professional result visibility, winner clarity, and decision "
                                 "confidence.")
                : QStringLiteral("Results stay hidden until the configured visibility condition "
                                 "is met.");
    // Returns before the winner, the draw or the responses are looked at, so nothing about the
    // outcome leaks into the hidden version through a heading or a note.
    if (!visible)
        return section("voteResultsPreview", QStringLiteral("Results preview"), subtitle,
                       text(QStringLiteral("Results are hidden for this governance item until "
                                           "authorized viewing is allowed."),
                            "voteResultsHidden"));
    const bool responded = !vote.responses.isEmpty();
    const bool draw = vote.hasDraw();
    QList<QWidget *> lines;
    // The missing response is tested before the draw, so the heading of an unanswered vote says it
    // is waiting instead of calling it tied.
    lines << text(!responded ? QStringLiteral("Awaiting first vote")
                  : draw     ? QStringLiteral("Draw detected")
                             : QStringLiteral("Leading outcome"),
                  "voteResultsHeading",
                  QStringLiteral("font-weight:800;color:%1;").arg(kGreen.name()));
    lines << text(vote.winnerLabel(), "voteWinnerLabel",
                  QStringLiteral("font-size:22px;font-weight:900;"));
    if (!responded)
        lines << text(vote.isElection()
                          ? QStringLiteral("No ballot has been submitted yet. Live candidate "
                                           "positioning will appear as soon as voting begins.")
                          : QStringLiteral("No member response has been recorded yet. Live "
                                           "option trends will appear as soon as voting begins."),
                      "voteResultsNote");
    if (draw) {
        lines << text(QStringLiteral("This result is currently tied. A rerun can be scheduled to "
                                     "break the draw cleanly and preserve trust."),
                      "voteResultsNote");
        // A tie in a running vote can still be broken by the next ballot, so a rerun is offered
        // only once the vote has ended, and then only to managers.
        const bool ended = vote.status == VoteStatus::closed ||
                           vote.status == VoteStatus::archived ||
                           vote.status == VoteStatus::cancelled;
        if (isVotingManagerRole(m_role) && ended) {
            auto *again = new QPushButton(QStringLiteral("Conduct again"));
            again->setObjectName(QStringLiteral("voteConductAgainButton"));
            again->setIcon(core::MaterialIcons::icon(QStringLiteral("restart_alt"), kPurple));
            again->setStyleSheet(outlinedButtonCss());
            connect(again, &QPushButton::clicked, this, [this] { _scheduleRerun(); });
            lines << again;
        }
    }
    QWidget *box = column(lines, 8);
    box->setObjectName(QStringLiteral("voteResultsBox"));
    // Makes the plain container paint its style sheet background. The rule below selects by object
    // name, so the tint and the rounded corners do not spread to the labels inside.
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#voteResultsBox{background:rgba(22,163,74,0.08);"
                                      "border-radius:18px;}"));
    // Overrides the zero margins set by column(), so the text does not touch the tinted edge.
    box->layout()->setContentsMargins(16, 14, 16, 14);
    auto *open = new QPushButton(QStringLiteral("Open full analytics"));
    open->setObjectName(QStringLiteral("voteOpenResultsButton"));
    open->setIcon(core::MaterialIcons::icon(QStringLiteral("analytics"), Qt::white));
    open->setStyleSheet(filledButtonCss());
    connect(open, &QPushButton::clicked, this, [this] { openResults(); });
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (m_wraps) {
        layout->addWidget(box);
        layout->addWidget(open, 0, Qt::AlignLeft);
    } else {
        // Narrower than the wrapping width both span the surface.
        layout->addWidget(box);
        layout->addWidget(open);
    }
    return section("voteResultsPreview", QStringLiteral("Results preview"), subtitle, body);
}

QWidget *VoteDetailsPage::_buildAuditTrail(const VoteRecord &vote) {
    QList<QWidget *> rows;
    // At most the first eight entries, in the order the record holds them: 12 entries give 8 rows,
    // 3 give 3. mid() copes with a shorter list, so no size check is needed.
    for (const VoteAuditEntry &entry : vote.auditEntries.mid(0, 8)) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("voteAuditEntry"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto *dot = new QLabel;
        dot->setObjectName(QStringLiteral("voteAuditDot"));
        dot->setFixedSize(12, 12);
        // The colour is also kept as a property, where it can be read without parsing the style
        // sheet. The 6px radius below is half the 12px size, which makes the dot round.
        dot->setProperty("severityColor", severityColor(entry.severity).name());
        dot->setStyleSheet(QStringLiteral("border-radius:6px;background:%1;")
                               .arg(severityColor(entry.severity).name()));
        line->addWidget(dot, 0, Qt::AlignTop);
        line->addWidget(
            column(
                {text(entry.description, "voteAuditDescription",
                      QStringLiteral("font-weight:700;")),
                 text(entry.actorName + QStringLiteral(" • ") + plainDateTimeText(entry.createdAt),
                      "voteAuditMeta", QStringLiteral("color:%1;").arg(kMuted.name()))},
                2),
            1);
        rows << row;
    }
    if (rows.isEmpty())
        rows << text(QStringLiteral("No audit activity has been recorded yet."), "voteAuditEmpty");
    return section("voteAuditTimeline", QStringLiteral("Activity & audit timeline"),
                   QStringLiteral("A trustworthy chronology of how this governance item was "
                                  "created, published, updated, and closed."),
                   column(rows, 12));
}

// Lists what is attached as title, file name and size. The rows have no click handler; they inform
// and open nothing.
QWidget *VoteDetailsPage::_buildAttachments(const VoteRecord &vote) {
    QList<QWidget *> rows;
    for (const VoteAttachment &a : vote.attachments) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("voteAttachment"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel;
        icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("attach_file"), 20, kPurple));
        line->addWidget(icon, 0, Qt::AlignTop);
        line->addWidget(
            column({text(a.title, "voteAttachmentTitle", QStringLiteral("font-weight:700;")),
                    fileLine(a.fileName + QStringLiteral(" • ") + a.sizeLabel,
                             QStringLiteral("color:%1;").arg(kMuted.name()))},
                   2),
            1);
        rows << row;
    }
    if (rows.isEmpty())
        rows << text(QStringLiteral("No attachments have been linked to this governance item "
                                    "yet."),
                     "voteAttachmentsEmpty");
    return section("voteAttachments", QStringLiteral("Attachments & references"),
                   QStringLiteral("Decision packs, supporting documents, and linked governance "
                                  "records."),
                   column(rows, 12));
}

// Sends the current selection after a confirmation. The order matters: check, ask, block the
// ballot, send, report, then unblock.
QCoro::Task<> VoteDetailsPage::_submitVote() {
    if (!m_vote || m_submitting)
        co_return;
    // An empty ballot is refused before anyone is asked to confirm it.
    const bool election = m_vote->isElection();
    // Only the list that matches the vote's kind counts: an election looks at candidates and
    // ignores any options, and the other way round.
    if ((election ? m_candidateSelection : m_optionSelection).isEmpty()) {
        showFailure(QString(), election ? QStringLiteral("Please select at least one candidate.")
                                        : QStringLiteral("Please select at least one option."));
        co_return;
    }
    // The page can be destroyed during either wait below. The guarded pointer lives in the
    // coroutine frame and turns null in that case, so after each wait it is checked before any
    // member is touched.
    QPointer<VoteDetailsPage> self(this);
    const QString voteId = m_voteId;
    const bool responded = m_vote->hasVoted;
    const QString question =
        responded ? QStringLiteral("Submit your updated response for this governance item?")
                  : QStringLiteral("Submit your response for this governance item?");
    const bool confirmed = co_await confirmSubmission(this, question);
    if (!self || !confirmed)
        co_return;
    // Set only after the confirmation, so cancelling leaves the ballot as it was. The redraw then
    // disables the cards and the button while the request is running.
    m_submitting = true;
    renderBallot();
    // Copied before the wait: a reload that lands meanwhile primes the members again, and what is
    // sent must not change under the call.
    const QStringList options = m_optionSelection, candidates = m_candidateSelection;
    QString failure;
    try {
        const auto service = core::ProviderScope::root().read(votingServiceProvider);
        co_await service->submitVote(voteId, options, candidates, candidates);
    } catch (const std::exception &e) {
        // Only stored here. Showing it needs the page, whose existence is checked after the try
        // block.
        failure = failureText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        membership_ui::showColoredSnackBar(this, QStringLiteral("Your vote has been recorded."),
                                           membership_ui::kGreen, kSnackDuration,
                                           QStringLiteral("votingSuccessSnack"));
        // Reloads the vote to pick up the recorded answer and any new counts. On failure nothing
        // is invalidated, and the picks stay in place for another try.
        invalidateDetails();
        invalidateHub();
    } else {
        showFailure(QStringLiteral("Unable to submit your vote. "), failure);
    }
    // Cleared on success and on failure alike, or the ballot would stay blocked. The redraw is
    // needed because the flag alone changes no widget.
    m_submitting = false;
    renderBallot();
}

// Shared by Publish, Cancel and Close now. Publish asks for `scheduled`, not `active`. Success
// shows no message; the reloaded page with its new badge and actions is the feedback.
QCoro::Task<> VoteDetailsPage::_updateStatus(VoteStatus status) {
    QPointer<VoteDetailsPage> self(this);
    const QString voteId = m_voteId;
    QString failure;
    try {
        const auto service = core::ProviderScope::root().read(votingServiceProvider);
        co_await service->updateVoteStatus(voteId, status);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showFailure(QStringLiteral("Unable to update governance item. "), failure);
        co_return;
    }
    invalidateDetails();
    invalidateHub();
}

// Creates the copy through the service and stays on the original.
QCoro::Task<> VoteDetailsPage::_duplicateVote() {
    QPointer<VoteDetailsPage> self(this);
    const QString voteId = m_voteId;
    const meetings::MeetingsRole role = m_role;
    QString failure;
    try {
        const auto service = core::ProviderScope::root().read(votingServiceProvider);
        co_await service->duplicateVote(role, voteId);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showFailure(QStringLiteral("Unable to duplicate governance item. "), failure);
        co_return;
    }
    membership_ui::showColoredSnackBar(this, QStringLiteral("Governance item duplicated."),
                                       membership_ui::kGreen, kSnackDuration,
                                       QStringLiteral("votingSuccessSnack"));
    // Only the dashboard gains an entry; the vote on this page has not changed, so its own read is
    // left alone.
    invalidateHub();
}

// An ordinary function that passes on the task of pushThen(), not a coroutine. Without a loaded
// record there is nothing to fill the editor with, so it returns a finished task.
QCoro::Task<> VoteDetailsPage::_editVote() {
    if (!m_vote)
        return nothing();
    // The schedule as read on the vote's own zone clock, so an untouched window saves the same
    // moments whatever this machine's zone.
    auto *editor = new CreateVotePage(m_role, m_voteId, draftFromVoteRecord(*m_vote));
    // Both reads are dropped by the follow-up callback, as an edit can change what this page shows
    // as well as its entry on the dashboard.
    return pushThen(this, editor, [this] {
        invalidateDetails();
        invalidateHub();
    });
}

QCoro::Task<> VoteDetailsPage::_scheduleRerun() {
    const VoteDetailsKey key{m_role, m_voteId};
    // The callback captures the key by value and not the page, so it can run whether or not the
    // page is still there. key.first is the role, which is what the dashboard is keyed by.
    return scheduleVoteRerun(this, m_voteId, [key] {
        core::ProviderScope::root().invalidate(voteDetailsProvider(key));
        core::ProviderScope::root().invalidate(votingDashboardProvider(key.first));
    });
}

// Fetches the CSV and shows it as read-only text to look at or copy; no file is written here.
QCoro::Task<> VoteDetailsPage::_exportResults() {
    QPointer<VoteDetailsPage> self(this);
    const QString voteId = m_voteId;
    QString csv, failure;
    try {
        const auto service = core::ProviderScope::root().read(votingServiceProvider);
        csv = co_await service->exportResultsCsv(voteId);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showFailure(QStringLiteral("Unable to export results. "), failure);
        co_return;
    }
    // Created only after the checks above, so no early return has a widget to clean up.
    // showTextDialog() takes it over from here.
    auto *area = new QPlainTextEdit(csv);
    area->setObjectName(QStringLiteral("voteExportText"));
    area->setReadOnly(true);
    area->setMinimumHeight(220);
    const QString name = QStringLiteral("voteExportDialog");
    const QString title = QStringLiteral("Export preview");
    co_await showTextDialog(this, name, title, area);
}

// Fetches a summary from the service and shows it in a dialog; nothing is sent anywhere from here.
QCoro::Task<> VoteDetailsPage::_shareVote() {
    QPointer<VoteDetailsPage> self(this);
    const QString voteId = m_voteId;
    QString summary, failure;
    try {
        const auto service = core::ProviderScope::root().read(votingServiceProvider);
        summary = co_await service->buildShareSummary(voteId);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showFailure(QStringLiteral("Unable to share governance item. "), failure);
        co_return;
    }
    QLabel *body = text(summary, "voteShareText");
    // Labels are not selectable by default, and copying the summary by hand is the point of this
    // dialog.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString name = QStringLiteral("voteShareDialog");
    const QString title = QStringLiteral("Share governance item");
    co_await showTextDialog(this, name, title, body);
}

// Builds the list from the record already loaded, with no service call, so it is as recent as the
// page. The widgets are complete before the only wait, and no member is used after it.
QCoro::Task<> VoteDetailsPage::_showVoterList() {
    core::AppNavigator *navigator = core::AppNavigator::of(this);
    if (!navigator || !m_vote)
        co_return;
    // Who took part and when, never what they chose.
    QList<QWidget *> rows;
    for (const VoteResponseRecord &r : m_vote->responses) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("voteVoterRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel;
        icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("person"), 20, kPurple));
        line->addWidget(icon, 0, Qt::AlignTop);
        line->addWidget(
            column({text(r.voterName, "voteVoterName", QStringLiteral("font-weight:700;")),
                    text(plainDateTimeText(r.respondedAt), "voteVoterTime",
                         QStringLiteral("color:%1;").arg(kMuted.name()))},
                   2),
            1);
        rows << row;
    }
    auto *list = column(rows, 12);
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(list);
    // Grows by 60 per row up to a cap, after which the area scrolls: 3 rows give 200, while 10
    // would give 620 and are held at 420.
    area->setMinimumHeight(std::min(420, 60 * int(rows.size()) + 20));
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("voteVoterListSheet"));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(area);
    co_await navigator->showBottomSheet(sheet);
}

// The follow-up is empty because looking at results changes nothing that this page or the
// dashboard has cached.
QCoro::Task<> VoteDetailsPage::openResults() {
    return pushThen(this, new VoteResultsPage(m_role, m_voteId), {});
}

} // namespace kelmar::voting
