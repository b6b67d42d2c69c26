/*
 * Builds the six-step form for creating or editing a governance vote. The unsaved vote lives in
 * m_draft: step widgets are filled from it and their callbacks write back to it. build() throws
 * away the header, form and footer and makes them anew from m_draft and m_step, so most changes
 * end in a call to it. Four text inputs outlive the steps and are moved into whichever card needs
 * them. Pickers are coroutines that wait for a sheet, check that the page still exists, then store
 * the choice and rebuild. Submitting trims the texts, checks the draft and hands a copy to the
 * voting service.
 */
#include "features/voting/pages/create_vote_page.h"
#include "core/widgets/button_text.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/network_image.h"
#include "core/widgets/timezone_bottom_sheet_field.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"
#include "features/voting/providers/voting_provider.h"
#include "features/voting/widgets/vote_builder_controls.h"
#include "features/voting/widgets/voting_kit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar::voting {

namespace {

// The texts are UTF-8 literals, so they are read through QString::fromUtf8.
struct StepText {
    const char *label;
    const char *heading;
    const char *subheading;
};

// The index is the step number, and other code relies on it: the switch in build(), the numbers
// given to stepCard(), the step checks in watchLists() and the jumps in _submit(), such as
// goToStep(3) for missing candidates. Reordering or inserting a step means changing them together.
const StepText kSteps[CreateVotePage::stepCount] = {
    {"Basics", "Identity & purpose",
     "Define what is being decided so members understand the governance intent immediately."},
    {"Schedule", "Schedule & publishing",
     "Control when the decision opens, closes, and whether it enters the governance queue "
     "immediately."},
    {"Eligibility", "Audience & eligibility",
     "Decide who is allowed to participate and what trust conditions apply."},
    {"Choices", "Ballot structure",
     "Define how members will respond and what the ballot should look like."},
    {"Rules", "Trust, privacy, and results",
     "Control submission rules, anonymity, quorum, and when results should become visible."},
    {"Review", "Final review",
     "Check the full governance setup before publishing or saving this item."},
};

// Side of the square avatar in pixels, shared by the drawn letter, the loaded picture and the
// chip's icon size so that swapping one for the other does not change the chip's layout.
constexpr int kChipAvatar = 22;

// A picked-member chip's avatar until (or without) a picture: the name's first letter on a
// tinted circle.
QIcon initialAvatar(const QString &name) {
    QPixmap pixmap(kChipAvatar, kChipAvatar);
    // A new pixmap holds undefined pixels, so it is cleared first; otherwise the corners outside
    // the circle could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xED, 0xE9, 0xFE));
    p.drawEllipse(pixmap.rect());
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x7C, 0x3A, 0xED));
    // " ann" gives "A"; a blank name gives an empty string and leaves the bare circle.
    p.drawText(pixmap.rect(), Qt::AlignCenter, name.trimmed().left(1).toUpper());
    return QIcon(pixmap);
}

// The member's picture in place of the letter once it has loaded.
QCoro::Task<> showChipPicture(QPointer<QPushButton> chip, QString address) {
    // Without a backend client there is no network manager to load with, and the chip keeps its
    // letter.
    if (!core::BackendClient::hasInstance())
        co_return;
    QNetworkAccessManager *network = core::BackendClient::instance().http().networkAccessManager();
    const std::optional<QPixmap> image = co_await NetworkImage::fetch(address, network);
    // The chip may have been deleted while the picture loaded, since build() replaces the chips;
    // the QPointer is null then. A failed load gives no image and also keeps the letter.
    if (!chip || !image)
        co_return;
    const QSize side(kChipAvatar, kChipAvatar);
    chip->setIcon(QIcon(NetworkImage::cover(*image, side, kChipAvatar / 2)));
    chip->setProperty("imageLoaded", true);
}

// Plain text is set because a QLabel otherwise guesses the format: a meeting titled
// "<b>Budget</b>" would appear in bold instead of as typed. With a null parent the caller must
// place the label in a layout before it is shown.
QLabel *textLabel(const QString &text, QWidget *parent, const QString &name = {}) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// A step card: its section title over the given rows.
QWidget *stepCard(int step, QList<QWidget *> rows) {
    // Rows may arrive without a parent: adding them to the column makes them children of this
    // content widget, so they are deleted together with the card. That is why build() must take
    // the lasting text inputs out before it deletes a form.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new SectionTitle(QString::fromUtf8(kSteps[step].heading),
                                       QString::fromUtf8(kSteps[step].subheading)));
    for (QWidget *row : rows)
        column->addWidget(row);
    return new PremiumSurface(content, 24, 24);
}

// Turns enum values into sheet rows. The row's id is the value's voteName(), which is what a sheet
// hands back and what the pickers read again with readVoteValue(), so the ids must stay names that
// function understands. Without `describe` the description is left empty.
template<class E> QList<ChoiceRow> vocabularyRows(const QList<E> &values, bool describe) {
    QList<ChoiceRow> rows;
    for (E v : values)
        rows << ChoiceRow{voteName(v), voteLabel(v), describe ? voteDescription(v) : QString()};
    return rows;
}

// Lays the items out in one column on a compact page and in a wrapping flow otherwise. The choice
// is made when the step is built, so the holder keeps its layout until the next build().
QWidget *wrapRow(const QList<QWidget *> &items, bool compact) {
    auto *holder = new QWidget;
    if (compact) {
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        for (QWidget *w : items)
            column->addWidget(w);
    } else {
        auto *flow = new FlowLayout(16, holder);
        for (QWidget *w : items)
            flow->addWidget(w);
    }
    return holder;
}

} // namespace

// An index outside the table gives an empty text instead of reading past its end.
QString CreateVotePage::stepLabel(int step) {
    return step >= 0 && step < stepCount ? QString::fromUtf8(kSteps[step].label) : QString();
}

// The fixed frame is made once here: the four text inputs, the shell, the scroll area and three
// empty slots. The content of the slots comes from build() at the end, after a given draft has
// been applied, so the first form already shows that draft. A set voteId changes the wording here
// and makes _submit() update that vote instead of creating one.
CreateVotePage::CreateVotePage(meetings::MeetingsRole role, std::optional<QString> voteId,
                               std::optional<VoteDraft> initialDraft, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
    , m_voteId(std::move(voteId))
    , m_title(new QLineEdit(this))
    , m_description(new QPlainTextEdit(this))
    , m_category(new QLineEdit(QStringLiteral("Governance"), this))
    , m_adminNotes(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("createVotePage"));
    m_title->setObjectName(QStringLiteral("voteTitleField"));
    m_title->setPlaceholderText(QStringLiteral("Title"));
    m_description->setObjectName(QStringLiteral("voteDescriptionField"));
    m_description->setPlaceholderText(QStringLiteral("Description"));
    m_category->setObjectName(QStringLiteral("voteCategoryField"));
    m_category->setPlaceholderText(QStringLiteral("Category"));
    m_adminNotes->setObjectName(QStringLiteral("voteAdminNotesField"));
    m_adminNotes->setPlaceholderText(QStringLiteral("Notes for admins"));
    // The inputs belong to the page but are in no layout yet; left visible they would be painted
    // over the page's corner until a step places them.
    for (QWidget *w : QList<QWidget *>{m_title, m_description, m_category, m_adminNotes})
        w->hide();
    // While typing, the Basics inputs write their raw text into the draft; the trimmed texts
    // are written before every save.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &t) { m_draft.title = t; });
    // textChanged also fires when the text is set from code, unlike the line edits' textEdited.
    // _applyDraft() therefore has to write the draft a second time after filling the inputs.
    connect(m_description, &QPlainTextEdit::textChanged, this,
            [this] { m_draft.description = m_description->toPlainText(); });
    connect(m_category, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_draft.category = t; });
    connect(m_adminNotes, &QPlainTextEdit::textChanged, this,
            [this] { m_draft.adminNotes = m_adminNotes->toPlainText(); });

    m_saveDraft = new QPushButton(QStringLiteral("Save draft"));
    m_saveDraft->setObjectName(QStringLiteral("saveVoteDraft"));
    connect(m_saveDraft, &QPushButton::clicked, this, [this] { _saveDraftOnly(); });
    m_shell = new VotingShell(m_voteId ? QStringLiteral("Edit Governance Item")
                                       : QStringLiteral("Create Governance Item"),
                              {}, {m_saveDraft}, {}, true, 24, this);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_shell);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    // This holder and the two below stay for the life of the page, each with a layout that build()
    // fills with one widget. Replacing that widget leaves the hero card, the scroll area and their
    // order untouched.
    auto *headerHolder = new QWidget;
    m_headerSlot = new QVBoxLayout(headerHolder);
    m_headerSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new VotingHeroCard(
        m_voteId ? QStringLiteral("Refine the governance item without losing clarity, trust, or "
                                  "administrative control.")
                 : QStringLiteral("Design a secure, premium voting experience before anyone ever "
                                  "sees it."),
        QStringLiteral("Every step is grouped intentionally so scheduling, eligibility, turnout "
                       "rules, and result visibility stay easy to reason about."),
        headerHolder, QStringLiteral("Governance Builder")));
    auto *formHolder = new QWidget;
    m_formSlot = new QVBoxLayout(formHolder);
    m_formSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(formHolder);
    auto *footerHolder = new QWidget;
    m_footerSlot = new QVBoxLayout(footerHolder);
    m_footerSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(footerHolder);
    column->addStretch();
    scroll->setWidget(body);
    m_shell->setBody(scroll);

    if (initialDraft) {
        _applyDraft(*initialDraft);
    } else {
        QPointer<CreateVotePage> self(this);
        // The saved draft is loaded from the event loop, after the constructor has built the form
        // with the defaults. With `this` as the timer's context, the call is dropped if the page
        // is destroyed first.
        QTimer::singleShot(0, this, [this] { restoreSavedDraft(); });
    }
    watchLists();
    build();
}

// A width of zero counts as wide. The result is read while widgets are being built and decides
// stacking, fixed widths and spacing.
bool CreateVotePage::compact() const {
    return width() > 0 && width() < compactWidth;
}

// Fetches the stored draft and, if there is one, shows it by applying it and rebuilding. The page
// may be closed during the wait, so the QPointer is checked before any member is touched.
QCoro::Task<> CreateVotePage::restoreSavedDraft() {
    QPointer<CreateVotePage> self(this);
    std::optional<VoteDraft> saved;
    try {
        const auto service = core::ProviderScope::root().read(votingServiceProvider);
        saved = co_await service->loadDraft();
    } catch (const std::exception &) {
        co_return; // an unreadable saved draft leaves the defaults
    }
    if (!self || !saved)
        co_return;
    _applyDraft(*saved);
    build();
}

// Makes `draft` the page's state and fills the lasting inputs from it. It does not rebuild, so the
// caller must run build() afterwards for the step widgets to show the new values.
void CreateVotePage::_applyDraft(const VoteDraft &draft) {
    m_draft = draft;
    m_title->setText(draft.title);
    m_description->setPlainText(draft.description);
    m_category->setText(draft.category);
    m_adminNotes->setPlainText(draft.adminNotes);
    m_draft = draft; // the text inputs' change signals wrote their own copies meanwhile
    // The draft may name another meeting or audience than the one watched so far.
    watchLists();
}

// Trims only the draft's copies; the inputs keep what was typed. It has to run before a check for
// empty texts, since a title of three spaces becomes empty only here.
void CreateVotePage::_syncControllers() {
    m_draft.title = m_title->text().trimmed();
    m_draft.description = m_description->toPlainText().trimmed();
    m_draft.category = m_category->text().trimmed();
    m_draft.adminNotes = m_adminNotes->toPlainText().trimmed();
}

// Keeps the watches on the lists the pickers need in step with the draft. build() calls it each
// time, so each part first checks whether anything changed; otherwise a rebuild would add a watch
// whose callback rebuilds again. A callback rebuilds only while the step showing its list is open:
// 0 for meetings and agenda items, 2 for members. Other steps read the new list when they are next
// built.
void CreateVotePage::watchLists() {
    auto &scope = core::ProviderScope::root();
    if (!m_meetingsWatch.isActive())
        m_meetingsWatch = scope.watch(voteSelectableMeetingsProvider, this, [this] {
            if (m_step == 0)
                build();
        });
    if (m_watchedMeeting != m_draft.linkedMeetingId) {
        m_watchedMeeting = m_draft.linkedMeetingId;
        // Cancelled by hand because unlinking the meeting starts no new watch: going from a
        // meeting to none would otherwise leave the old meeting's agenda rebuilding the form.
        m_agendaWatch.cancel();
        if (m_watchedMeeting)
            m_agendaWatch = scope.watch(voteAgendaItemsProvider(*m_watchedMeeting), this, [this] {
                if (m_step == 0)
                    build();
            });
    }
    if (m_watchedAudience != m_draft.audience) {
        // Stored before watching, so that a watchLists() call coming from the callback's build()
        // finds the audience unchanged and stops here.
        m_watchedAudience = m_draft.audience;
        m_membersWatch = scope.watch(voteSelectableMembersProvider(m_draft.audience), this, [this] {
            if (m_step == 2)
                build();
        });
    }
}

// Shows the message for four seconds; when no navigator is found for the page, nothing is shown.
void CreateVotePage::showSnack(const QString &message) {
    if (auto *navigator = core::AppNavigator::of(this))
        navigator->showSnackBarMessage(message, std::chrono::milliseconds(4000));
}

void CreateVotePage::goToStep(int step) {
    // Keeps the step inside the table: -1 becomes 0 and a number past the end becomes the last
    // step.
    m_step = std::clamp(step, 0, stepCount - 1);
    build();
}

// Rebuilds the parts that depend on the step, the draft or m_submitting. Callers change those
// first and call this last. A widget that is still emitting a signal may be among those deleted
// here, which is why several handlers post the call through a zero timer.
void CreateVotePage::build() {
    watchLists();
    m_saveDraft->setEnabled(!m_submitting);
    // The four text inputs outlive the steps: take them back before the old step goes.
    for (QWidget *w : QList<QWidget *>{m_title, m_description, m_category, m_adminNotes}) {
        // Deleting a widget deletes its children, so an input left in the old card would be
        // destroyed with it and its member pointer would dangle. Hiding it keeps it off the page
        // until a step calls show().
        w->setParent(this);
        w->hide();
    }
    // A deleted widget leaves its layout by itself, so the slot is empty again before the new one
    // is added. The form and the footer are replaced in the same way.
    delete m_header;
    m_header = _buildStepHeader();
    m_headerSlot->addWidget(m_header);
    delete m_form;
    switch (m_step) {
    case 0:
        m_form = _buildBasicsStep();
        break;
    case 1:
        m_form = _buildTimingStep();
        break;
    case 2:
        m_form = _buildEligibilityStep();
        break;
    case 3:
        m_form = _buildOptionsStep();
        break;
    case 4:
        m_form = _buildRulesStep();
        break;
    // The review step takes the remaining index, so m_form is set on every path before it is named
    // and placed below.
    default:
        m_form = _buildReviewStep();
        break;
    }
    m_form->setObjectName(QStringLiteral("voteStep%1").arg(m_step));
    m_formSlot->addWidget(m_form);
    delete m_footer;
    m_footer = _buildFooterActions();
    m_footerSlot->addWidget(m_footer);
}

QWidget *CreateVotePage::_buildStepHeader() {
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("voteStepHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(compact() ? 10 : 8);
    // One bar and label per step. A bar has the range 0 to 1 and is either empty or full: on step
    // 2 the bars 0, 1 and 2 are full, and only label 2 is bold.
    for (int i = 0; i < stepCount; ++i) {
        auto *item = new QWidget(header);
        auto *column = new QVBoxLayout(item);
        column->setContentsMargins(0, 0, 0, 0);
        auto *bar = new QProgressBar(item);
        bar->setObjectName(QStringLiteral("voteStepBar"));
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        bar->setRange(0, 1);
        bar->setValue(i <= m_step ? 1 : 0);
        auto *name = textLabel(stepLabel(i), item, QStringLiteral("voteStepLabel"));
        name->setProperty("current", i == m_step);
        QFont f = name->font();
        f.setPointSize(12);
        f.setBold(i == m_step);
        name->setFont(f);
        column->addWidget(bar);
        column->addWidget(name);
        if (compact())
            item->setFixedWidth(120);
        // On a wide page the equal stretch shares the row among the steps; on a compact one each
        // keeps its fixed width of 120 pixels and needs no stretch.
        row->addWidget(item, compact() ? 0 : 1);
    }
    return header;
}

// Back and Continue only move between steps and check nothing; the checks wait for _submit(). The
// last step has the submit button in place of Continue. The buttons are disabled while
// m_submitting is set, which takes effect because _submit() rebuilds after changing it.
QWidget *CreateVotePage::_buildFooterActions() {
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->addStretch();
    auto *back = new QPushButton(QStringLiteral("Back"), footer);
    back->setObjectName(QStringLiteral("voteBack"));
    back->setEnabled(m_step > 0 && !m_submitting);
    connect(back, &QPushButton::clicked, this, [this] { goToStep(m_step - 1); });
    row->addWidget(back);
    if (m_step < stepCount - 1) {
        auto *next = new QPushButton(QStringLiteral("Continue"), footer);
        next->setObjectName(QStringLiteral("voteContinue"));
        next->setEnabled(!m_submitting);
        connect(next, &QPushButton::clicked, this, [this] { goToStep(m_step + 1); });
        row->addWidget(next);
    } else {
        // A single "&" in a button's text marks a shortcut letter instead of being drawn, so the
        // publish label goes through buttonText() first. The label follows the draft's publish
        // setting at the time of the build.
        auto *submit = new QPushButton(m_draft.publishImmediately
                                           ? core::buttonText(QStringLiteral("Create & publish"))
                                           : QStringLiteral("Create draft"),
                                       footer);
        submit->setObjectName(QStringLiteral("voteSubmit"));
        submit->setEnabled(!m_submitting);
        submit->setProperty("busy", m_submitting);
        connect(submit, &QPushButton::clicked, this, [this] { _submit(); });
        row->addWidget(submit);
    }
    return footer;
}

QWidget *CreateVotePage::_buildBasicsStep() {
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QList<QWidget *> identity;
    identity << new SelectorTile(QStringLiteral("voteTypeTile"), QStringLiteral("Voting type"),
                                 voteLabel(m_draft.type), voteDescription(m_draft.type),
                                 [this] { pickType(); });
    // Made without a parent and adopted by stepCard(), as are the card's other rows.
    auto *titleError =
        textLabel(QStringLiteral("Title is required."), nullptr, QStringLiteral("voteTitleError"));
    auto *descriptionError = textLabel(QStringLiteral("Description is required."), nullptr,
                                       QStringLiteral("voteDescriptionError"));
    // build() hid these inputs explicitly, and such a widget stays hidden even when its new parent
    // is shown, so each one needs its own show().
    m_title->show();
    m_description->show();
    m_category->show();
    identity << m_title << titleError << m_description << descriptionError << m_category;
    column->addWidget(stepCard(0, identity));
    // Only once they have a parent: shown without one, a label opens a window of its own.
    titleError->setVisible(m_basicsChecked && m_title->text().trimmed().isEmpty());
    descriptionError->setVisible(m_basicsChecked &&
                                 m_description->toPlainText().trimmed().isEmpty());

    QList<QWidget *> context;
    const auto &meetings = core::ProviderScope::root().read(voteSelectableMeetingsProvider);
    // The bar stands in only for a first load. Once there is a list, the tile stays through a
    // reload; a load that failed without a value leaves the row out.
    if (meetings.isLoading() && !meetings.hasValue()) {
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("voteMeetingsLoading"));
        // An empty range turns the bar into a busy indicator without a percentage. The members'
        // bar does the same.
        bar->setRange(0, 0);
        bar->setFixedHeight(2);
        context << bar;
    } else if (meetings.hasValue()) {
        const QString title = m_draft.linkedMeetingTitle.value_or(QString()).trimmed();
        // A missing or blank title counts as not linked for the text; otherwise the stored title
        // is shown as it is, not trimmed.
        context << new SelectorTile(QStringLiteral("voteMeetingTile"),
                                    QStringLiteral("Linked meeting"),
                                    title.isEmpty() ? QStringLiteral("Not linked to a meeting")
                                                    : *m_draft.linkedMeetingTitle,
                                    {}, [this] { pickMeeting(); });
    }
    // Without a linked meeting the tile is shown but disabled, with a hint to choose one. With a
    // meeting it appears only once that meeting's agenda list has a value; the watch from
    // watchLists() rebuilds the step when the list arrives.
    const bool agendaReady =
        !m_draft.linkedMeetingId || core::ProviderScope::root()
                                        .read(voteAgendaItemsProvider(*m_draft.linkedMeetingId))
                                        .hasValue();
    if (agendaReady) {
        QString value = QStringLiteral("Select a meeting first");
        if (m_draft.linkedMeetingId) {
            const QString t = m_draft.linkedAgendaItemTitle.value_or(QString()).trimmed();
            value = t.isEmpty() ? QStringLiteral("Not linked to an agenda item")
                                : *m_draft.linkedAgendaItemTitle;
        }
        auto *agenda =
            new SelectorTile(QStringLiteral("voteAgendaTile"), QStringLiteral("Linked agenda item"),
                             value, {}, [this] { pickAgendaItem(); });
        agenda->setEnabled(m_draft.linkedMeetingId.has_value());
        context << agenda;
    }
    auto *contextContent = new QWidget;
    auto *contextColumn = new QVBoxLayout(contextContent);
    contextColumn->setContentsMargins(0, 0, 0, 0);
    contextColumn->addWidget(new SectionTitle(
        QStringLiteral("Meeting context"),
        QStringLiteral("Optionally connect the governance item to a meeting and agenda item so "
                       "the decision trail stays anchored.")));
    for (QWidget *w : context)
        contextColumn->addWidget(w);
    column->addWidget(new PremiumSurface(contextContent, 24, 24));
    return holder;
}

// Shows when the vote opens and closes, its zone, publishing and reminders. The date and zone
// callbacks rebuild so that the new value appears in its field.
QWidget *CreateVotePage::_buildTimingStep() {
    QList<QWidget *> rows;
    rows << wrapRow({new _DateTimeSelector(
                         QStringLiteral("Starts"), m_draft.startAt,
                         [this](zones::WallClockReading r) {
                             m_draft.startAt = r;
                             build();
                         },
                         compact()),
                     new _DateTimeSelector(
                         QStringLiteral("Ends"), m_draft.endAt,
                         [this](zones::WallClockReading r) {
                             m_draft.endAt = r;
                             build();
                         },
                         compact())},
                    compact());
    auto *zone = new TimezoneBottomSheetField(
        TimezoneBottomSheetField::normalizedValue(m_draft.timezone),
        [this](const QString &id) {
            // Only the zone changes here. The chosen start and end are wall-clock readings and
            // keep their values: 09:00 stays 09:00 in the new zone.
            m_draft.timezone = id;
            build();
        },
        QStringLiteral("Timezone"), QStringLiteral("Select Timezone"),
        QStringLiteral("Choose your governance timezone"), true);
    rows << zone;
    auto *publish = new QCheckBox(QStringLiteral("Publish immediately"));
    publish->setObjectName(QStringLiteral("votePublishImmediately"));
    publish->setChecked(m_draft.publishImmediately);
    // Connected after setChecked() on purpose: setting a checked box emits toggled, and a handler
    // connected earlier would post a rebuild from each build, without end.
    connect(publish, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.publishImmediately = on;
        // Posted rather than called, because build() deletes this checkbox while it is still
        // emitting its signal.
        QTimer::singleShot(0, this, [this] { build(); });
    });
    rows << publish
         << textLabel(QStringLiteral("If off, this governance item stays in draft until manually "
                                     "published."),
                      nullptr);
    rows << new SelectorTile(QStringLiteral("voteReminderTile"),
                             QStringLiteral("Reminder schedule"),
                             voteLabel(m_draft.reminderSchedule), {}, [this] { pickReminder(); });
    return stepCard(1, rows);
}

QWidget *CreateVotePage::_buildEligibilityStep() {
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const bool full = compact();
    // Makes a card for one yes/no field of the draft, given as a member pointer so that the same
    // code reads the start value and writes the change. The callback stores the flag without
    // rebuilding, as nothing else on this step depends on it.
    auto flag = [this, full](const char *title, const char *text, bool VoteDraft::*field) {
        return new _BooleanSettingCard(
            QString::fromUtf8(title), QString::fromUtf8(text), m_draft.*field,
            [this, field](bool on) { m_draft.*field = on; }, full);
    };
    QList<QWidget *> rows;
    rows << new SelectorTile(QStringLiteral("voteAudienceTile"),
                             QStringLiteral("Voting eligibility"), voteLabel(m_draft.audience), {},
                             [this] { pickAudience(); });
    rows << wrapRow({flag("Active membership", "Only active members should qualify.",
                          &VoteDraft::requiresActiveMembership),
                     flag("Attendance requirement", "Future-ready governance rule placeholder.",
                          &VoteDraft::requiresAttendance),
                     flag("Dues compliance", "Future-ready dues qualification placeholder.",
                          &VoteDraft::requiresDuesCompliance),
                     flag("Branch eligibility", "Future-ready branch or chapter rule placeholder.",
                          &VoteDraft::requiresBranchEligibility)},
                    full);
    column->addWidget(stepCard(2, rows));

    // The member list appears only for this audience. Choosing another one hides it but leaves
    // selectedMemberIds in the draft, so the earlier picks are back when this audience is chosen
    // again.
    if (m_draft.audience == VoteAudience::selectedMembers) {
        auto *content = new QWidget;
        auto *members = new QVBoxLayout(content);
        members->setContentsMargins(0, 0, 0, 0);
        members->addWidget(new SectionTitle(
            QStringLiteral("Selected members"),
            QStringLiteral("Hand-pick the exact members who should see and participate in this "
                           "governance item.")));
        const auto &list =
            core::ProviderScope::root().read(voteSelectableMembersProvider(m_draft.audience));
        // Unlike the meeting tile, the chips are not shown during a reload: the list must have a
        // value and be at rest. Otherwise an error gives the message and anything else the busy
        // bar.
        if (list.hasValue() && !list.isLoading()) {
            auto *chips = new QWidget;
            auto *flow = new FlowLayout(12, chips);
            for (const VoteSelectableMember &m : list.value()) {
                auto *chip = new QPushButton(m.name, chips);
                chip->setObjectName(QStringLiteral("voteMemberChip"));
                chip->setProperty("memberId", m.id);
                chip->setCheckable(true);
                chip->setChecked(m_draft.selectedMemberIds.contains(m.id));
                chip->setIcon(initialAvatar(m.name));
                chip->setIconSize(QSize(kChipAvatar, kChipAvatar));
                // Runs on its own while the form is already usable; the chip shows its letter
                // until then. A rebuild makes new chips and asks for their pictures again, while
                // the earlier requests find their chips gone and stop.
                if (const QString picture = m.avatarUrl.value_or(QString()).trimmed();
                    !picture.isEmpty())
                    showChipPicture(chip, picture);
                const QString id = m.id;
                // The draft, not the chip's checked state, decides the direction: an id already in
                // the list is removed, otherwise it is added at the end. Picking A, B and then A
                // again leaves just B. The rebuild is posted because it deletes the clicked chip.
                connect(chip, &QPushButton::clicked, this, [this, id] {
                    if (m_draft.selectedMemberIds.contains(id))
                        m_draft.selectedMemberIds.removeAll(id);
                    else
                        m_draft.selectedMemberIds.append(id);
                    QTimer::singleShot(0, this, [this] { build(); });
                });
                flow->addWidget(chip);
            }
            members->addWidget(chips);
        } else if (list.hasError()) {
            members->addWidget(textLabel(QStringLiteral("Members could not be loaded right now."),
                                         nullptr, QStringLiteral("voteMembersError")));
        } else {
            auto *bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("voteMembersLoading"));
            bar->setRange(0, 0);
            bar->setFixedHeight(2);
            members->addWidget(bar);
        }
        column->addWidget(new PremiumSurface(content, 24, 24));
    }
    return holder;
}

// An election edits candidates and a method; the other types edit options and their format. The
// list not shown stays in the draft, so switching the type back and forth does not lose it.
QWidget *CreateVotePage::_buildOptionsStep() {
    QList<QWidget *> rows;
    if (m_draft.type == VoteType::leadershipElection) {
        rows << new SelectorTile(QStringLiteral("voteMethodTile"),
                                 QStringLiteral("Election method"), voteLabel(m_draft.voteMethod),
                                 {}, [this] { pickMethod(); });
        // The editor gets two callbacks. The first stores the list and leaves the form alone, so
        // the editor's widgets stay in place. The second also rebuilds the step, posted because
        // the editor calling it is deleted by that rebuild. The options editor below follows the
        // same pattern.
        rows << new _DynamicCandidatesEditor(
            m_draft.candidates,
            [this](QList<VoteDraftCandidate> list) { m_draft.candidates = std::move(list); },
            [this](QList<VoteDraftCandidate> list) {
                m_draft.candidates = std::move(list);
                QTimer::singleShot(0, this, [this] { build(); });
            });
    } else {
        rows << new SelectorTile(QStringLiteral("voteOptionModeTile"),
                                 QStringLiteral("Option format"), voteLabel(m_draft.optionMode), {},
                                 [this] { pickOptionMode(); });
        rows << new _DynamicOptionsEditor(
            m_draft.options,
            [this](QList<VoteDraftOption> list) { m_draft.options = std::move(list); },
            [this](QList<VoteDraftOption> list) {
                m_draft.options = std::move(list);
                QTimer::singleShot(0, this, [this] { build(); });
            });
    }
    return stepCard(3, rows);
}

QWidget *CreateVotePage::_buildRulesStep() {
    const bool full = compact();
    // Same pattern as the eligibility flags: the card writes straight into the draft field it is
    // given, without a rebuild.
    auto rule = [this, full](const char *title, const char *text, bool VoteDraft::*field) {
        return new _BooleanSettingCard(
            QString::fromUtf8(title), QString::fromUtf8(text), m_draft.*field,
            [this, field](bool on) { m_draft.*field = on; }, full);
    };
    QList<QWidget *> rows;
    rows << wrapRow(
        {rule("Anonymous voting", "Voter identities stay hidden in member-facing results.",
              &VoteDraft::isAnonymous),
         rule("One vote per member", "Prevent duplicate submissions by default.",
              &VoteDraft::oneVotePerMember),
         rule("Allow vote editing", "Members can change their response before closing.",
              &VoteDraft::allowVoteEditing),
         rule("Require quorum", "Turnout must reach a minimum threshold.",
              &VoteDraft::quorumRequired)},
        full);
    auto *turnout = new QLineEdit(QString::number(m_draft.minimumTurnoutPercent));
    turnout->setObjectName(QStringLiteral("voteTurnoutField"));
    turnout->setPlaceholderText(QStringLiteral("Minimum turnout percent"));
    // Text that is not a whole number stores 50: "60" gives 60, while "abc" or an emptied field
    // gives 50. The field itself keeps what was typed, and the stored number is shown when this
    // step is built again.
    connect(turnout, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        m_draft.minimumTurnoutPercent = ok ? value : 50;
    });
    rows << turnout;
    rows << new SelectorTile(
        QStringLiteral("voteResultVisibilityTile"), QStringLiteral("Result visibility"),
        voteLabel(m_draft.resultVisibility), {}, [this] { pickResultVisibility(); });
    // build() hid the notes input, so it has to be shown again before it goes into this card.
    m_adminNotes->show();
    rows << m_adminNotes;
    return stepCard(4, rows);
}

// A read-only summary taken from the draft as it stands. The texts are still as typed, because
// trimming happens in _syncControllers() when saving or submitting.
QWidget *CreateVotePage::_buildReviewStep() {
    QList<QWidget *> rows;
    auto *badges = new QWidget;
    auto *badgeRow = new QHBoxLayout(badges);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->addWidget(
        textLabel(voteLabel(m_draft.type), badges, QStringLiteral("voteTypeBadge")));
    badgeRow->addWidget(textLabel(m_draft.publishImmediately ? QStringLiteral("Scheduled")
                                                             : QStringLiteral("Draft"),
                                  badges, QStringLiteral("voteStatusBadge")));
    if (m_draft.linkedMeetingTitle)
        badgeRow->addWidget(
            textLabel(*m_draft.linkedMeetingTitle, badges, QStringLiteral("voteMeetingChip")));
    badgeRow->addStretch();
    rows << badges;
    // Counts what members will choose from. An election counts candidates, so one with none shows
    // 0. Other types count the written options; with none written, the yes/no/abstain format still
    // counts its three fixed answers and the other formats count 0. Two written options show 2
    // whatever the format.
    int ballotItems = 0;
    if (m_draft.type == VoteType::leadershipElection)
        ballotItems = int(m_draft.candidates.size());
    else if (!m_draft.options.isEmpty())
        ballotItems = int(m_draft.options.size());
    else
        ballotItems = m_draft.optionMode == VoteOptionMode::yesNoAbstain ? 3 : 0;
    rows << new _ReviewRow(QStringLiteral("Title"), m_draft.title)
         << new _ReviewRow(QStringLiteral("Category"), m_draft.category)
         << new _ReviewRow(QStringLiteral("Starts"), _DateTimeSelector::valueText(m_draft.startAt))
         << new _ReviewRow(QStringLiteral("Ends"), _DateTimeSelector::valueText(m_draft.endAt))
         << new _ReviewRow(QStringLiteral("Audience"), voteLabel(m_draft.audience))
         << new _ReviewRow(QStringLiteral("Ballot items"), QString::number(ballotItems))
         << new _ReviewRow(QStringLiteral("Privacy"), m_draft.isAnonymous
                                                          ? QStringLiteral("Anonymous")
                                                          : QStringLiteral("Named"))
         << new _ReviewRow(QStringLiteral("Result visibility"),
                           voteLabel(m_draft.resultVisibility));
    // Notes made only of spaces are treated as absent and get no row.
    if (!m_draft.adminNotes.trimmed().isEmpty())
        rows << new _ReviewRow(QStringLiteral("Admin notes"), m_draft.adminNotes);
    return stepCard(5, rows);
}

// Has its own body instead of using pickValue() because choosing an election also sets other
// fields. Closing the sheet without a pick changes nothing.
QCoro::Task<> CreateVotePage::pickType() {
    QPointer<CreateVotePage> self(this);
    auto showChoiceSheetTask =
        showChoiceSheet(this, QStringLiteral("voteTypeSheet"), QStringLiteral("Select Voting Type"),
                        QStringLiteral("Choose the governance format for this item"),
                        vocabularyRows(voteValues<VoteType>(), true), voteName(m_draft.type));
    const auto picked = co_await showChoiceSheetTask;
    if (!self || !picked)
        co_return;
    m_draft.type = readVoteValue<VoteType>(QJsonValue(*picked));
    // An election starts with custom options and a single winner. This also happens when it is
    // picked again while already set, so a method chosen earlier goes back to singleWinner.
    // Changing to another type leaves both fields as they are.
    if (m_draft.type == VoteType::leadershipElection) {
        m_draft.optionMode = VoteOptionMode::custom;
        m_draft.voteMethod = VoteMethod::singleWinner;
    }
    build();
}

namespace {

// A link sheet: the "not linked" row, then `items`. Completes with the chosen item, or none for
// that row and for a sheet closed without a pick.
QCoro::Task<std::optional<ChoiceRow>> pickLink(QWidget *context, QString sheet, QString title,
                                               QString noneLabel, QList<ChoiceRow> items,
                                               QString current) {
    // The first row has an empty id, which cannot be confused with an item's real id. Callers pass
    // an empty `current` when nothing is linked, so that this row is the current one.
    QList<ChoiceRow> rows{{QString(), noneLabel, QString()}};
    rows << items;
    auto showChoiceSheetTask = showChoiceSheet(context, sheet, title, QString(), rows, current);
    const auto picked = co_await showChoiceSheetTask;
    // The sheet returns just an id, but the callers store the title as well, so the whole row is
    // looked up again. An id that is not among the items counts as no link.
    if (picked && !picked->isEmpty())
        for (const ChoiceRow &item : items)
            if (item.id == *picked)
                co_return item;
    co_return std::nullopt;
}

// A list without a value gives no rows, so the sheet then offers only its "not linked" row.
template<class T> QList<ChoiceRow> linkRows(const core::AsyncValue<QList<T>> &state) {
    QList<ChoiceRow> rows;
    if (state.hasValue())
        for (const T &item : state.value())
            rows << ChoiceRow{item.id, item.title, QString()};
    return rows;
}

} // namespace

// Stores the meeting's id and title together, so the title can be shown without looking it up
// again. The rows are copied before the wait; a reload of the list while the sheet is open does
// not affect the lookup.
QCoro::Task<> CreateVotePage::pickMeeting() {
    QPointer<CreateVotePage> self(this);
    const QList<ChoiceRow> items =
        linkRows(core::ProviderScope::root().read(voteSelectableMeetingsProvider));
    auto pickLinkTask =
        pickLink(this, QStringLiteral("voteMeetingSheet"), QStringLiteral("Select Linked Meeting"),
                 QStringLiteral("Not linked to a meeting"), items,
                 m_draft.linkedMeetingId.value_or(QString()));
    const auto picked = co_await pickLinkTask;
    if (!self)
        co_return;
    m_draft.linkedMeetingId = picked ? std::optional(picked->id) : std::nullopt;
    m_draft.linkedMeetingTitle = picked ? std::optional(picked->label) : std::nullopt;
    // A meeting chosen again still clears its agenda item.
    m_draft.linkedAgendaItemId.reset();
    m_draft.linkedAgendaItemTitle.reset();
    // Through watchLists() this also moves the agenda watch to the new meeting, or ends it when
    // the meeting was unlinked.
    build();
}

QCoro::Task<> CreateVotePage::pickAgendaItem() {
    // The agenda list is looked up by meeting id, so without a meeting there is nothing to read
    // and dereferencing the id would be undefined.
    if (!m_draft.linkedMeetingId)
        co_return;
    QPointer<CreateVotePage> self(this);
    const QList<ChoiceRow> items = linkRows(
        core::ProviderScope::root().read(voteAgendaItemsProvider(*m_draft.linkedMeetingId)));
    auto pickLinkTask =
        pickLink(this, QStringLiteral("voteAgendaSheet"), QStringLiteral("Select Agenda Item"),
                 QStringLiteral("Not linked to an agenda item"), items,
                 m_draft.linkedAgendaItemId.value_or(QString()));
    const auto picked = co_await pickLinkTask;
    if (!self)
        co_return;
    m_draft.linkedAgendaItemId = picked ? std::optional(picked->id) : std::nullopt;
    m_draft.linkedAgendaItemTitle = picked ? std::optional(picked->label) : std::nullopt;
    build();
}

// Shared body of the pickers that change a single enum field. The value travels as text:
// voteName() marks the current row, the sheet returns the chosen row's id, and readVoteValue()
// turns it back into the enum. Without a pick the field keeps its value. The arguments are taken
// by value so that they live in the coroutine while the sheet is open.
template<class E>
QCoro::Task<> CreateVotePage::pickValue(QString sheet, QString title, QList<E> values,
                                        bool describe, E VoteDraft::*field) {
    QPointer<CreateVotePage> self(this);
    const QList<ChoiceRow> rows = vocabularyRows(values, describe);
    const QString current = voteName(m_draft.*field);
    auto showChoiceSheetTask = showChoiceSheet(this, sheet, title, QString(), rows, current);
    const auto picked = co_await showChoiceSheetTask;
    if (!self || !picked)
        co_return;
    m_draft.*field = readVoteValue<E>(QJsonValue(*picked));
    build();
}

// The returned task is dropped here and in the pickers below: a QCoro task starts when called and
// runs on after its handle is gone.
void CreateVotePage::pickReminder() {
    pickValue(QStringLiteral("voteReminderSheet"), QStringLiteral("Select Reminder Schedule"),
              voteValues<VoteReminderSchedule>(), false, &VoteDraft::reminderSchedule);
}

// The rebuild after a pick also makes watchLists() follow the new audience's member list and adds
// or removes the selected members card.
void CreateVotePage::pickAudience() {
    pickValue(QStringLiteral("voteAudienceSheet"), QStringLiteral("Select Voting Eligibility"),
              voteValues<VoteAudience>(), true, &VoteDraft::audience);
}

// `standard` is not offered: once another method is chosen it cannot be chosen again.
void CreateVotePage::pickMethod() {
    pickValue(QStringLiteral("voteMethodSheet"), QStringLiteral("Election method"),
              QList<VoteMethod>{VoteMethod::singleWinner, VoteMethod::multipleWinners,
                                VoteMethod::rankedChoice, VoteMethod::topNCandidates},
              true, &VoteDraft::voteMethod);
}

// Reached only from the tile shown for votes other than elections. It changes the format alone;
// options already written stay in the draft.
void CreateVotePage::pickOptionMode() {
    pickValue(QStringLiteral("voteOptionModeSheet"), QStringLiteral("Option format"),
              voteValues<VoteOptionMode>(), true, &VoteDraft::optionMode);
}

void CreateVotePage::pickResultVisibility() {
    pickValue(QStringLiteral("voteResultVisibilitySheet"), QStringLiteral("Result visibility"),
              voteValues<VoteResultVisibility>(), true, &VoteDraft::resultVisibility);
}

// Stores the trimmed draft without the checks that _submit() makes, so an unfinished one with no
// title or candidates can be kept and picked up again by restoreSavedDraft().
QCoro::Task<> CreateVotePage::_saveDraftOnly() {
    QPointer<CreateVotePage> self(this);
    _syncControllers();
    const auto service = core::ProviderScope::root().read(votingServiceProvider);
    service->saveDraft(m_draft);
    if (self)
        showSnack(QStringLiteral("Voting draft saved."));
    co_return;
}

// Checks the role, then the texts, then the candidates, and stops at the first that fails. Only
// after that is the page locked and the service called. On success the page closes; on failure it
// is unlocked with the draft intact, so the user can try again.
QCoro::Task<> CreateVotePage::_submit() {
    QPointer<CreateVotePage> self(this);
    if (!isVotingManagerRole(m_role)) {
        showSnack(QStringLiteral("You do not have permission to manage governance items."));
        co_return;
    }
    _syncControllers();
    if (m_draft.title.isEmpty() || m_draft.description.isEmpty()) {
        // Must be set before goToStep(), whose build() reads it to decide whether the messages
        // under the title and the description appear.
        m_basicsChecked = true;
        goToStep(0);
        co_return;
    }
    if (m_draft.type == VoteType::leadershipElection && m_draft.candidates.isEmpty()) {
        showSnack(QStringLiteral("Add at least one candidate."));
        goToStep(3);
        co_return;
    }
    // Set before build(), which then creates the buttons disabled and so prevents a second submit
    // while the first is running.
    m_submitting = true;
    build();
    QString failure;
    try {
        const auto service = core::ProviderScope::root().read(votingServiceProvider);
        // The service works on a copy held by the coroutine. Edits made during the wait do not
        // reach the running save, and the copy outlives the page if it is closed meanwhile.
        const VoteDraft draft = m_draft;
        if (!m_voteId)
            co_await service->createVote(draft, m_role);
        else
            co_await service->updateVote(draft, m_role, *m_voteId);
    } catch (const std::exception &e) {
        // The fixed prefix keeps `failure` from being empty even when the exception has no text,
        // since an empty string means success below.
        failure = QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    }
    // Checked after the catch block so that it covers both outcomes: the page may have been
    // destroyed during the save, and everything below uses its members.
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // m_submitting is left set on this path, so the buttons stay disabled while the page goes
        // away.
        if (auto *navigator = core::AppNavigator::of(this))
            navigator->maybePop();
        co_return;
    }
    showSnack(QStringLiteral("Unable to save governance item. ") + failure);
    // Cleared before the rebuild, which brings the buttons back enabled on the step the user was
    // on.
    m_submitting = false;
    build();
}

} // namespace kelmar::voting
