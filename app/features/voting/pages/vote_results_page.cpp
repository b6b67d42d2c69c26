/*
 * Draws the results of one vote: turnout and outcome at the top, a board with a bar per entry, and
 * the list of voters when the vote is named. Showing the page opens a watch on the live results;
 * each notice runs render(), which reads the state again and puts an error panel, a loading state
 * or a newly built body into the shell. The body is rebuilt whole rather than updated, so the page
 * keeps no pointers into it. Hiding the page ends the watch, and render() does nothing without
 * one.
 */
#include "features/voting/pages/vote_results_page.h"

#include "features/voting/widgets/turnout_overview_card.h"
#include "features/voting/widgets/vote_rerun_dialog.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/date_picker_dialog.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"
#include "features/voting/providers/vote_results_provider.h"
#include "features/voting/widgets/voting_kit.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kelmar::voting {

namespace {

constexpr auto kSnackDuration = std::chrono::milliseconds(4000);

// The label has no parent yet; the layout it is added to gives it one. Plain text format matters
// because titles, names and descriptions come from records: markup typed into one is shown as
// written.
QLabel *text(const QString &value, const char *name, const char *style = nullptr) {
    auto *l = new QLabel(value);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (style)
        l->setStyleSheet(QLatin1String(style));
    return l;
}

// A bar 10 pixels high filled to `share` (clamped to 0..1) in `color`.
QProgressBar *shareBar(double share, const QString &color, const char *name) {
    auto *bar = new QProgressBar;
    bar->setObjectName(QLatin1String(name));
    // QProgressBar counts in whole numbers, so the share is scaled to thousandths: 0.375 becomes
    // 375. With a range of 0 to 100 the bar would move in visible whole-percent steps.
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(std::clamp(share, 0.0, 1.0) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(10);
    // The radius of 5 is half the fixed height of 10, which gives the bar round ends. Change both
    // together.
    bar->setStyleSheet(QStringLiteral("QProgressBar{border:none;border-radius:5px;"
                                      "background:rgba(127,127,127,0.18);}"
                                      "QProgressBar::chunk{border-radius:5px;background:%1;}")
                           .arg(color));
    return bar;
}

// One strip of the participation overview: label and status, the bar, the caption.
bool hasEnded(VoteStatus status) {
    // Archived and cancelled count as ended along with closed. The outcome panel uses this to
    // decide whether a tied vote may be run again.
    return status == VoteStatus::closed || status == VoteStatus::archived ||
           status == VoteStatus::cancelled;
}

} // namespace

VoteResultsPage::VoteResultsPage(meetings::MeetingsRole role, QString voteId, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
    , m_voteId(std::move(voteId)) {
    setObjectName(QStringLiteral("VoteResultsPage"));
    m_shell = new MeetingsShell(QStringLiteral("Results & Analytics"), QString(), {}, [this] {
        // The navigator is looked up at the tap, not at construction, when the page need not be
        // placed under one yet.
        if (auto *navigator = core::AppNavigator::of(this))
            navigator->maybePop();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // Only a first guess, as the widget has not been laid out. resizeEvent() corrects it once the
    // real width is known.
    m_mobile = width() < mobileWidth;
    m_shell->setBody(new VotingLoadingState);
}

VoteResultsPage::~VoteResultsPage() = default;

// The results' reads, clock and realtime channel run only while the page is on screen.
void VoteResultsPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Qt can send a show event while the watch is still running, for instance when a minimised
    // window is restored; the live watch is then kept instead of being replaced.
    if (m_watch.isActive())
        return;
    m_watch = core::ProviderScope::root().watch(voteResultsLiveProvider({m_role, m_voteId}), this,
                                                [this] { render(); });
    // Draws the state the provider already holds instead of waiting for the first notice. It has
    // to follow the assignment above, since render() returns at once while m_watch is inactive.
    render();
}

void VoteResultsPage::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // The body stays in the shell, so a page shown again still has its last results to display.
    m_watch.cancel();
}

void VoteResultsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool mobile = width() < mobileWidth;
    // Rebuilds only when the width crosses mobileWidth, not on every pixel of a drag. m_mobile is
    // stored before render() because buildResults() reads it; while the page is hidden render()
    // does nothing, but the stored value serves the next show.
    if (mobile != m_mobile) {
        m_mobile = mobile;
        render();
    }
}

void VoteResultsPage::render() {
    // A resize can arrive before the first show or after a hide, when nothing is being watched.
    if (!m_watch.isActive())
        return;
    const auto &state =
        core::ProviderScope::root().read(voteResultsLiveProvider({m_role, m_voteId}));
    // Tested before the value, so a failed state shows the panel even if it still carries older
    // results. The panel is not a scroll area, so the next good read starts at the top.
    if (state.hasError()) {
        auto *panel = new QWidget;
        auto *margin = new QVBoxLayout(panel);
        margin->setContentsMargins(24, 24, 24, 24);
        margin->addWidget(new VotingEmptyState(
            QStringLiteral("Results unavailable"),
            QStringLiteral("We could not prepare the analytics view right now.")));
        margin->addStretch();
        m_shell->setBody(panel);
        return;
    }
    // A QScrollArea as the body is the sign that results are on screen. An error panel does not
    // pass that test and gives way to the loading state.
    if (!state.hasValue()) {
        // Shown again: the last results stay until the fresh read lands.
        if (!qobject_cast<QScrollArea *>(m_shell->body()))
            m_shell->setBody(new VotingLoadingState);
        return;
    }
    // A re-read of the same results keeps the reader where they were.
    int scroll = 0;
    // Must be read before setBody() replaces the old body. It stays 0 when the body was the
    // loading state or the error panel.
    if (auto *old = qobject_cast<QScrollArea *>(m_shell->body()))
        scroll = old->verticalScrollBar()->value();
    QWidget *body = buildResults(state.value());
    m_shell->setBody(body);
    if (auto *area = qobject_cast<QScrollArea *>(body))
        area->verticalScrollBar()->setValue(scroll);
}

// The returned widget must remain a QScrollArea: render() recognises drawn results, and finds the
// scroll position, by that type.
QWidget *VoteResultsPage::buildResults(const VoteRecord &vote) {
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("voteResultsContent"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    const int inset = m_mobile ? 8 : 16;
    column->setContentsMargins(inset, 8, inset, 24);
    column->setSpacing(20);

    auto *heroContent = new QWidget;
    // The direction is fixed when the body is built; crossing mobileWidth builds a new one. Equal
    // stretch gives both halves the same share of the space.
    auto *pair =
        new QBoxLayout(m_mobile ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, heroContent);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(16);
    pair->addWidget(new TurnoutOverviewCard(vote), 1);
    pair->addWidget(buildWinnerPanel(vote), 1);
    column->addWidget(new VotingHeroCard(
        vote.title,
        vote.isElection()
            ? QStringLiteral("Election performance, ranking, and turnout confidence at a glance.")
            : QStringLiteral(
                  "Option-level performance, turnout, and final decision clarity at a glance."),
        heroContent, QStringLiteral("Governance outcome")));

    column->addWidget(new SectionTitle(
        QStringLiteral("Performance board"),
        QStringLiteral("Every option or candidate ranked with vote totals and percentage share.")));
    column->addWidget(buildBoard(vote));

    // This test is what keeps names off an anonymous vote's page, as buildParticipationList() does
    // not check for itself. A named vote without responses gets no heading either.
    if (!vote.isAnonymous && !vote.responses.isEmpty()) {
        column->addWidget(new SectionTitle(
            QStringLiteral("Participation list"),
            QStringLiteral(
                "Visible because this governance item is named rather than anonymous.")));
        column->addWidget(buildParticipationList(vote));
    }
    column->addStretch();
    // QScrollArea needs the content's layout to be in place before this call; it also takes
    // ownership of the content.
    area->setWidget(content);
    return area;
}

// Picks one of three texts. Missing responses are tested before the draw, so a vote where every
// entry stands at 0 reads as waiting, not as tied.
QWidget *VoteResultsPage::buildWinnerPanel(const VoteRecord &vote) {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("voteOutcomeSummary"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SectionTitle(
        QStringLiteral("Outcome summary"),
        QStringLiteral("A clear result reveal built for confidence, not ambiguity.")));

    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("voteOutcomeBox"));
    // The rule names the box's id so that the border and background do not spread to the labels
    // inside it.
    box->setStyleSheet(QStringLiteral("#voteOutcomeBox{background:rgba(22,163,74,0.10);"
                                      "border:1px solid rgba(22,163,74,0.35);"
                                      "border-radius:20px;}"));
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(18, 18, 18, 18);
    const bool responded = !vote.responses.isEmpty();
    const bool draw = vote.hasDraw();
    inner->addWidget(text(!responded ? QStringLiteral("Awaiting first vote")
                          : draw     ? QStringLiteral("Draw detected")
                                     : QStringLiteral("Leading outcome"),
                          "voteOutcomeHeading", "font-size:12px;font-weight:700;color:#15803D;"));
    inner->addWidget(
        text(vote.winnerLabel(), "voteWinnerLabel", "font-size:24px;font-weight:800;"));
    QString explanation;
    if (responded && draw)
        explanation = QStringLiteral("The current result is tied. Schedule a rerun or take the "
                                     "next governance step to resolve it transparently.");
    else if (responded)
        explanation =
            vote.isElection()
                ? QStringLiteral(
                      "Highest current candidate performance based on submitted ballots.")
                : QStringLiteral("Leading ballot choice based on submitted member responses.");
    else
        explanation = vote.isElection()
                          ? QStringLiteral("No ballot has been submitted yet. Live candidate "
                                           "performance will appear here as members vote.")
                          : QStringLiteral("No member response has been recorded yet. Live ballot "
                                           "performance will appear here as members vote.");
    inner->addWidget(text(explanation, "voteOutcomeExplanation"));
    // All three must hold: a tie, a manager's role and a vote that has ended. While voting is
    // open, a later ballot may still break the tie.
    if (draw && isVotingManagerRole(m_role) && hasEnded(vote.status)) {
        auto *again = new QPushButton(QStringLiteral("Conduct again"));
        again->setObjectName(QStringLiteral("voteConductAgainButton"));
        // The returned task is dropped on purpose; a QCoro task keeps running without its handle.
        connect(again, &QPushButton::clicked, this, [this] { _scheduleRerun(); });
        inner->addWidget(again, 0, Qt::AlignLeft);
    }
    column->addWidget(box);
    column->addStretch();
    return panel;
}

QWidget *VoteResultsPage::buildBoard(const VoteRecord &vote) {
    // A common shape for candidates and options, so the drawing loop below need not know which
    // kind of vote it has.
    struct Entry {
        QString label;
        QString detail;
        int count;
    };
    QList<Entry> entries;
    if (vote.isElection()) {
        for (const VoteCandidateRecord &c : vote.candidates)
            entries.append({c.name, c.positionTitle, c.voteCount});
    } else {
        for (const VoteOptionRecord &o : vote.options)
            entries.append({o.label, o.description, o.voteCount});
    }
    auto *board = new QWidget;
    board->setObjectName(QStringLiteral("votePerformanceBoard"));
    auto *column = new QVBoxLayout(board);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The divisor is the number of responses, not the sum of the counts, so shares need not add up
    // to 100% if one ballot can count for several entries.
    const qsizetype responses = vote.responses.size();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        // Nothing is sorted here: the position number and the green of first place follow the
        // order of the record's list.
        const QString color = i == 0 ? QStringLiteral("#16A34A") : QStringLiteral("#7C3AED");
        // Without responses the share is 0 instead of a division by zero. With 3 votes from 8
        // responses it is 0.375: the bar stands at 375 of 1000 and the text rounds 37.5 up to 38%.
        const double share = responses > 0 ? double(e.count) / double(responses) : 0.0;
        auto *content = new QWidget;
        auto *rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        auto *top = new QHBoxLayout;
        auto *badge = new QLabel(QString::number(i + 1));
        badge->setObjectName(QStringLiteral("voteEntryPosition"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(36, 36);
        badge->setStyleSheet(
            QStringLiteral("background:%1;color:white;border-radius:10px;font-weight:700;")
                .arg(color));
        top->addWidget(badge, 0, Qt::AlignTop);
        auto *names = new QVBoxLayout;
        names->addWidget(text(e.label, "voteEntryLabel", "font-weight:700;"));
        // A detail of spaces alone counts as empty, so it leaves no blank line under the label.
        if (!e.detail.trimmed().isEmpty()) {
            auto *detail = text(e.detail, "voteEntryDetail", "color:#6B7280;");
            // Room for two lines of text plus 2 pixels; with a line spacing of 16 that is 34.
            // Longer text is cut off at that height.
            detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
            names->addWidget(detail);
        }
        top->addLayout(names, 1);
        top->addWidget(
            text(QString::number(e.count), "voteEntryCount", "font-size:24px;font-weight:800;"));
        rows->addLayout(top);
        rows->addWidget(shareBar(share, color, "voteEntryShareBar"));
        rows->addWidget(text(QString::number(std::lround(share * 100)) +
                                 QStringLiteral("% of submitted responses"),
                             "voteEntryShare", "font-size:12px;color:#6B7280;"));
        auto *panel = new PremiumSurface(content, 18, 22);
        panel->setObjectName(QStringLiteral("voteEntryPanel"));
        column->addWidget(panel);
    }
    return board;
}

// Shows who responded and when, in the record's order, but not what they chose. Call it only for
// votes that are not anonymous.
QWidget *VoteResultsPage::buildParticipationList(const VoteRecord &vote) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    for (const VoteResponseRecord &r : vote.responses) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("voteParticipant"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 4, 0, 4);
        row->addWidget(text(QStringLiteral("\u2714"), "voteParticipantIcon", "color:#16A34A;"), 0,
                       Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(text(r.voterName, "voteParticipantName", "font-weight:600;"));
        texts->addWidget(text(plainDateTimeText(r.respondedAt), "voteParticipantTime",
                              "font-size:12px;color:#6B7280;"));
        row->addLayout(texts, 1);
        column->addWidget(line);
    }
    auto *surface = new PremiumSurface(content);
    surface->setObjectName(QStringLiteral("voteParticipationList"));
    return surface;
}

QCoro::Task<> VoteResultsPage::_scheduleRerun() {
    // Local copies let renew capture plain values. Using a member inside it would capture the
    // page, which may be gone by the time it runs.
    const meetings::MeetingsRole role = m_role;
    const QString voteId = m_voteId;
    // The reads are renewed even when the page closed while the rerun ran.
    const std::function<void()> renew = [role, voteId] {
        core::ProviderScope &scope = core::ProviderScope::root();
        // Covers the reads that a rerun can make stale: this page's results, the details page of
        // the same vote and role, and the dashboard, which is keyed by role alone.
        scope.invalidate(voteResultsLiveProvider({role, voteId}));
        scope.invalidate(voteDetailsProvider({role, voteId}));
        scope.invalidate(votingDashboardProvider(role));
    };
    return scheduleVoteRerun(this, voteId, renew);
}

} // namespace kelmar::voting
