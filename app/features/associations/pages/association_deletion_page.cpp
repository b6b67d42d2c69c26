/*
 * Walks an association's admin through closing it in four stages: pause offer, reason, data
 * export, typed confirmation. One stage is on screen at a time as a card: goTo changes m_stage,
 * and rebuild throws the old card away and builds the new one from the page's fields, so those
 * fields are the only lasting state. The pause, export and delete actions are coroutines that
 * raise a busy flag, rebuild to show it, await a service, then check that the page still exists
 * before touching it again. Pausing or deleting goes on to sign the user out and open the welcome
 * page. The page registers itself with the settings page during static initialisation, so nothing
 * here has to be called first.
 */
#include "features/associations/pages/association_deletion_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/route.h"
#include "core/services/presence_service.h"
#include "core/theme/app_theme.h"
#include "core/time/association_time.h"
#include "features/associations/pages/association_settings_page.h"
#include "features/associations/services/association_closure_service.h"
#include "features/associations/services/association_data_export_service.h"
#include "features/welcome/welcome_landing_page.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar {

namespace {

// The page width from which cards get the larger inner margins. It equals the column's cap below,
// but the two do separate jobs and can change independently.
constexpr int kWideWidth = 760;
constexpr int kCardMaxWidth = 760;
constexpr auto kMessageDuration = std::chrono::milliseconds(4000);

// Colours as style sheet text, ready for QString::arg. The values are filled by position, so the
// order of the members must match the braces in paletteForTheme.
struct ClosurePalette {
    QString surface, border, title, muted;
};

// Read again for each card that is built, so a change of theme reaches this page with the next
// rebuild.
ClosurePalette paletteForTheme() {
    if (core::AppTheme::current().palette().isDark())
        return {"#111014", "#2E2B33", "#F5F3F7", "#A1A1AA"};
    return {"#FFFFFF", "#E5E7EB", "#2E1065", "#64748B"};
}

// Returns a button without a parent. The caller must put it in a layout that belongs to a widget,
// which then owns and deletes it; the same holds for label below.
QPushButton *button(const QString &text, const QString &style) {
    auto *b = new QPushButton(text);
    b->setStyleSheet(style);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    return b;
}

// The look of a footer button that moves towards deletion. The disabled rule matters for the
// reason stage, whose button starts out disabled until a reason is given.
const QString kRedOutlined = QStringLiteral(
    "QPushButton{border:1px solid #EF4444;color:#EF4444;border-radius:12px;background:transparent;}"
    "QPushButton:disabled{border-color:#FCA5A5;color:#FCA5A5;}");
const QString kGreenFilled =
    QStringLiteral("QPushButton{background:#10B981;color:white;border:none;border-radius:12px;}");
const QString kOutlined = QStringLiteral(
    "QPushButton{border:1px solid #A1A1AA;border-radius:12px;background:transparent;}");
const QString kPurpleFilled =
    QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;border-radius:12px;}"
                   "QPushButton:disabled{background:#C4B5FD;}");
const QString kRedFilled =
    QStringLiteral("QPushButton{background:#EF4444;color:white;border:none;border-radius:12px;}"
                   "QPushButton:disabled{background:#FCA5A5;}");

QLabel *label(const QString &text, const QString &style) {
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    return l;
}

// The settings page's "Delete Association" entry opens this page.
const bool kDeletionPageInstalled = [] {
    // The initialiser runs for its side effect: it assigns the factory through the returned
    // reference, and the constant itself only gives the lambda somewhere to run. The settings page
    // can therefore open this page without including its header. The factory returns a new page
    // without a parent, so the caller takes ownership.
    associations::AssociationSettingsPage::deletionPageFactory() =
        [](const QString &name) -> QWidget * {
        return new AssociationDeletionPage(name);
    };
    return true;
}();

} // namespace

// These labels are the chip texts and also the stored choice. "Other" is compared by its exact
// text in canContinueFromReason, reasonStage and deleteAssociation, so renaming it means changing
// those places too.
const QStringList &AssociationDeletionPage::reasonLabels() {
    static const QStringList labels{QStringLiteral("Too expensive"),
                                    QStringLiteral("Missing features"),
                                    QStringLiteral("Hard to use"),
                                    QStringLiteral("No longer needed"),
                                    QStringLiteral("Moving to another platform"),
                                    QStringLiteral("Other")};
    return labels;
}

QString AssociationDeletionPage::reasonCode(const QString &label) {
    // Matched to reasonLabels by position, so both lists need the same length and order. "Missing
    // features" is at index 1 and gives "missing_capability". A label that is not in the list
    // gives index -1 and becomes "other".
    static const QStringList codes{QStringLiteral("too_expensive"),
                                   QStringLiteral("missing_capability"),
                                   QStringLiteral("hard_to_use"),
                                   QStringLiteral("no_longer_needed"),
                                   QStringLiteral("moved_to_another_platform"),
                                   QStringLiteral("other")};
    const qsizetype i = reasonLabels().indexOf(label);
    return i < 0 ? QStringLiteral("other") : codes.at(i);
}

QString AssociationDeletionPage::formatReviewDate(const QDateTime &date) {
    return core::AssociationTime::longDate(date);
}

AssociationDeletionPage::AssociationDeletionPage(QString name, QWidget *parent)
    : QWidget(parent)
    , m_associationName(std::move(name)) {
    setObjectName(QStringLiteral("AssociationDeletionPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QHBoxLayout;
    auto *back = new QPushButton(QStringLiteral("←"));
    back->setObjectName(QStringLiteral("deletionBackArrow"));
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, [this] { leave(); });
    bar->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Delete Association"));
    title->setStyleSheet(QStringLiteral("font-size:20px;font-weight:600;"));
    bar->addWidget(title, 1);
    outer->addLayout(bar);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *centre = new QHBoxLayout(content);
    auto *column = new QWidget;
    // The column takes the width on offer up to its cap, and the stretches on both sides share
    // what is left. In a 1000 pixel wide area they split about 240 pixels, which centres the card.
    column->setMaximumWidth(kCardMaxWidth);
    m_cardHolder = new QVBoxLayout(column);
    m_cardHolder->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last because rebuild inserts each card at index 0, so a short card sits at
    // the top instead of spreading down the page.
    m_cardHolder->addStretch();
    centre->addStretch();
    centre->addWidget(column, 100);
    centre->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Both text fields must exist before the rebuild at the end of the constructor, which uses
    // them without a null check. They start hidden and appear only when a stage takes them into
    // its card.
    m_otherReason = new QPlainTextEdit(this);
    m_otherReason->setObjectName(QStringLiteral("otherReasonField"));
    m_otherReason->setPlaceholderText(
        QStringLiteral("Share the reason for closing the association"));
    // Room for four lines of text plus 16 pixels for the frame and padding: a line spacing of 17
    // gives 4 * 17 + 16 = 84 pixels.
    m_otherReason->setFixedHeight(4 * m_otherReason->fontMetrics().lineSpacing() + 16);
    m_otherReason->hide();
    // Typing updates the existing button instead of calling rebuild, which would move the field to
    // a new card on each keystroke and lose the focus. The pointer is tested because the button
    // belongs to a card and not to the page.
    connect(m_otherReason, &QPlainTextEdit::textChanged, this, [this] {
        if (m_reasonContinue)
            m_reasonContinue->setEnabled(canContinueFromReason());
    });
    m_confirmation = new QLineEdit(this);
    m_confirmation->setObjectName(QStringLiteral("confirmationField"));
    m_confirmation->hide();
    // The comparison is case-sensitive but ignores spaces at both ends: for "Oak Club", typing
    // "Oak Club " enables the button and "oak club" does not. confirmationStage and
    // deleteAssociation make the same comparison, so a change to the rule has to be made in all
    // three.
    connect(m_confirmation, &QLineEdit::textChanged, this, [this] {
        if (m_deleteButton)
            m_deleteButton->setEnabled(!m_deleting &&
                                       m_confirmation->text().trimmed() == associationName());
    });
    rebuild();
}

// Gives the name for display and also the text the user has to type, so headings, prompt and check
// agree. A blank name falls back to the same fixed phrase in all of them.
QString AssociationDeletionPage::associationName() const {
    const QString trimmed = m_associationName.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("your association") : trimmed;
}

// Rebuilds first because the effect has to go on the new card; before that call m_card is still
// the old one. selectReason calls rebuild directly, so picking a chip redraws the card without a
// fade.
void AssociationDeletionPage::goTo(ClosureStage stage) {
    m_stage = stage;
    rebuild();
    // A change of stage fades the new card in.
    auto *effect = new QGraphicsOpacityEffect(m_card);
    // The card takes ownership of the effect. The animation is a child of the card as well, so a
    // card that is replaced in the middle of a fade takes both with it.
    m_card->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", m_card);
    // The count is passed on unconverted and setDuration reads milliseconds, so stageFade has to
    // be in milliseconds.
    fade->setDuration(int(stageFade.count()));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<QWidget> card = m_card;
    // Passing nullptr removes and deletes the effect. Left in place, even at full opacity, it
    // would keep the whole card being painted through an off-screen image.
    connect(fade, &QPropertyAnimation::finished, m_card, [card] {
        if (card)
            card->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// A click on the chosen chip unchecks it in Qt, but the rebuild sets the chips from
// m_selectedReason again, so it stays selected. A reason can be changed but not cleared.
void AssociationDeletionPage::selectReason(const QString &label) {
    m_selectedReason = label;
    rebuild();
}

// "Other" counts only with some text besides white space; the remaining reasons are enough by
// themselves. Before the first choice m_selectedReason is empty and the answer is false.
bool AssociationDeletionPage::canContinueFromReason() const {
    if (!m_selectedReason)
        return false;
    if (*m_selectedReason == QLatin1String("Other"))
        return !m_otherReason->toPlainText().trimmed().isEmpty();
    return true;
}

void AssociationDeletionPage::rebuild() {
    // The two text fields belong to the page and outlive the cards they are shown in.
    for (QWidget *field :
         {static_cast<QWidget *>(m_otherReason), static_cast<QWidget *>(m_confirmation)}) {
        // This must come before the old card goes. A stage makes these fields children of its
        // card, and deleting the card would delete them too. Moving them back to the page also
        // keeps the typed text when the user goes back and forth.
        field->hide();
        field->setParent(this);
    }
    // Null only on the first call, from the constructor.
    if (m_card) {
        m_cardHolder->removeWidget(m_card);
        m_card->hide();
        // The deletion waits for the event loop because rebuild is often called from a click on a
        // button inside this very card. Deleting at once would destroy the button while its signal
        // is still being handled.
        m_card->deleteLater();
    }
    m_card = buildStage();
    m_cardHolder->insertWidget(0, m_card);
    m_card->show();
}

QWidget *AssociationDeletionPage::buildStage() {
    // There is no default case, so a compiler with switch warnings can report a stage that was
    // added but not handled here. Such a stage would end up at the confirmation card.
    switch (m_stage) {
    case ClosureStage::pause:
        return pauseStage();
    case ClosureStage::reason:
        return reasonStage();
    case ClosureStage::exportData:
        return exportStage();
    case ClosureStage::confirmation:
        break;
    }
    return confirmationStage();
}

// The common shell of the four stages. Adding body and footer to the layout makes them children of
// the card, so they live exactly as long as it does.
QWidget *AssociationDeletionPage::closureFrame(const QString &icon, const QString &title,
                                               const QString &subtitle, QWidget *body,
                                               QWidget *footer) {
    const ClosurePalette p = paletteForTheme();
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("closureFrame"));
    // The selector names this one frame. QLabel derives from QFrame, so a plain QFrame rule would
    // draw the border and background around each label in the card as well.
    card->setStyleSheet(QStringLiteral("QFrame#closureFrame{background:%1;border:1px solid %2;"
                                       "border-radius:24px;}")
                            .arg(p.surface, p.border));
    auto *layout = new QVBoxLayout(card);
    // Uses the page width at the moment the card is built: 900 gives a margin of 32 and 500 gives
    // 20.
    const int margin = width() >= kWideWidth ? 32 : 20;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(14);
    auto *iconLabel = label(icon, QStringLiteral("color:#EF4444;background:#FEE2E2;"
                                                 "border-radius:12px;padding:8px;font-size:20px;"));
    // Undoes the word wrap set by label, so the badge keeps the size of its single symbol; the
    // left alignment stops it from filling the row.
    iconLabel->setWordWrap(false);
    layout->addWidget(iconLabel, 0, Qt::AlignLeft);
    auto *titleLabel =
        label(title, QStringLiteral("font-size:24px;font-weight:800;color:%1;").arg(p.title));
    titleLabel->setObjectName(QStringLiteral("closureTitle"));
    layout->addWidget(titleLabel);
    layout->addWidget(label(subtitle, QStringLiteral("color:%1;").arg(p.muted)));
    layout->addWidget(body);
    layout->addWidget(footer);
    return card;
}

// Builds the buttons under a card from top to bottom: primary, Back, stay. primaryIsSafe picks the
// filled green look for an action that keeps the association, otherwise the red outline. onBack is
// connected only if withBack is true, so a stage without Back may pass an empty function, but
// onPrimary must be callable.
QWidget *AssociationDeletionPage::stageFooter(const QString &primaryLabel, bool primaryEnabled,
                                              bool primaryIsSafe, std::function<void()> onPrimary,
                                              bool withBack, std::function<void()> onBack,
                                              bool withStay) {
    auto *footer = new QWidget;
    auto *layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 8, 0, 0);
    auto *primary = button(primaryLabel, primaryIsSafe ? kGreenFilled : kRedOutlined);
    primary->setObjectName(QStringLiteral("stagePrimaryButton"));
    primary->setEnabled(primaryEnabled);
    connect(primary, &QPushButton::clicked, this, [onPrimary] { onPrimary(); });
    layout->addWidget(primary);
    // An exact match, which only the reason stage meets; "Continue with deletion" and "Continue to
    // confirmation" do not. It gives the text field's handler the button to enable, so a new label
    // on that stage needs the same change here.
    if (primaryLabel == QLatin1String("Continue"))
        m_reasonContinue = primary;
    if (withBack) {
        auto *back = button(QStringLiteral("Back"), kOutlined);
        back->setObjectName(QStringLiteral("stageBackButton"));
        connect(back, &QPushButton::clicked, this, [onBack] { onBack(); });
        layout->addWidget(back);
    }
    if (withStay) {
        auto *stay = button(QStringLiteral("I will stay"), kGreenFilled);
        stay->setObjectName(QStringLiteral("stageStayButton"));
        connect(stay, &QPushButton::clicked, this, [this] { leave(); });
        layout->addWidget(stay);
    }
    return footer;
}

QWidget *AssociationDeletionPage::pauseStage() {
    const QString name = associationName();
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("pausePanel"));
    panel->setStyleSheet(
        QStringLiteral("QFrame#pausePanel{background:rgba(124,58,237,0.08);"
                       "border:1px solid rgba(124,58,237,0.3);border-radius:16px;}"));
    auto *layout = new QVBoxLayout(panel);
    auto *heading =
        label(QStringLiteral("Pause ") + name, QStringLiteral("font-size:18px;font-weight:700;"));
    heading->setObjectName(QStringLiteral("pauseHeading"));
    layout->addWidget(heading);
    layout->addWidget(label(QStringLiteral("Sign in again as the Association Admin at any time to "
                                           "restore access. A 365-day retention review date is "
                                           "recorded when you pause."),
                            {}));
    auto *pause = button(m_pausing ? QStringLiteral("Pausing association...")
                                   : QStringLiteral("Pause association"),
                         kPurpleFilled);
    pause->setObjectName(QStringLiteral("pauseButton"));
    // The flag is read when the card is built, which is why pauseAssociation rebuilds after each
    // change of it. The disabled button is what stops a second pause during the first.
    pause->setEnabled(!m_pausing);
    // The handler drops the returned task. A QCoro task starts running at once and carries on
    // without its handle, so the work still finishes; the export and delete buttons rely on this
    // too.
    connect(pause, &QPushButton::clicked, this, [this] { confirmPause(); });
    layout->addWidget(pause);
    return closureFrame(
        QStringLiteral("⏸"), QStringLiteral("Take a pause before you delete"),
        QStringLiteral("If you need time away, you can pause ") + name +
            QStringLiteral(" without losing association records. Members will not be able to "
                           "access the workspace while it is paused."),
        panel,
        stageFooter(
            QStringLiteral("Continue with deletion"), true, false,
            [this] { goTo(ClosureStage::reason); }, false, {}, true));
}

QWidget *AssociationDeletionPage::reasonStage() {
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        label(QStringLiteral("What is the main reason?"), QStringLiteral("font-weight:700;")));
    auto *chips = new QWidget;
    auto *grid = new QGridLayout(chips);
    grid->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const QString &reason : reasonLabels()) {
        auto *chip = new QPushButton(reason);
        chip->setObjectName(QStringLiteral("reasonChip"));
        chip->setCheckable(true);
        // Comparing an empty optional with a string gives false, so no chip is checked before the
        // first choice.
        chip->setChecked(m_selectedReason == reason);
        chip->setProperty("variant", QStringLiteral("chip"));
        connect(chip, &QPushButton::clicked, this, [this, reason] { selectReason(reason); });
        // Three chips to a row: the fifth reason has index 4 and lands in row 1, column 1.
        grid->addWidget(chip, i / 3, i % 3);
        ++i;
    }
    layout->addWidget(chips);
    if (m_selectedReason == QLatin1String("Other")) {
        layout->addWidget(label(QStringLiteral("Tell us more"), {}));
        // setParent hides a widget, so the show call after it is needed even though the card
        // itself is shown later.
        m_otherReason->setParent(body);
        layout->addWidget(m_otherReason);
        m_otherReason->show();
    }
    return closureFrame(
        QStringLiteral("✎"), QStringLiteral("Before you leave, tell us why"),
        QStringLiteral("Your feedback helps us improve Kelmar. It will only be recorded if you "
                       "complete permanent association deletion."),
        body,
        stageFooter(
            QStringLiteral("Continue"), canContinueFromReason(), false,
            [this] {
                // Repeats the test behind the button's enabled state, so the move to the next
                // stage depends on the current input and not on the button alone.
                if (canContinueFromReason())
                    goTo(ClosureStage::exportData);
            },
            true, [this] { goTo(ClosureStage::pause); }, true));
}

// The export is optional: the footer's primary button is enabled whether or not one has been made
// or is still running. The ticked rows are fixed text and do not reflect what the association
// holds.
QWidget *AssociationDeletionPage::exportStage() {
    const ClosurePalette p = paletteForTheme();
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *summary = new QFrame;
    summary->setObjectName(QStringLiteral("recordSummary"));
    summary->setStyleSheet(QStringLiteral("QFrame#recordSummary{border:1px solid %1;"
                                          "border-radius:16px;}")
                               .arg(p.border));
    auto *rows = new QVBoxLayout(summary);
    for (const QString &line :
         {QStringLiteral("Member records"), QStringLiteral("Financial and dues records"),
          QStringLiteral("Meeting and governance records"),
          QStringLiteral("Documents and association files")}) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(line, QStringLiteral("color:%1;").arg(p.title)), 1);
        row->addWidget(label(QStringLiteral("✓"), QStringLiteral("color:#10B981;")));
        rows->addLayout(row);
    }
    layout->addWidget(summary);
    auto *exportButton = button(m_exporting ? QStringLiteral("Preparing export...")
                                            : QStringLiteral("Export association data"),
                                kOutlined);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setEnabled(!m_exporting);
    connect(exportButton, &QPushButton::clicked, this, [this] { exportData(); });
    layout->addWidget(exportButton);
    return closureFrame(
        QStringLiteral("⬇"), QStringLiteral("Keep a copy of your records"),
        QStringLiteral("Download a portable ZIP archive of your association records and available "
                       "document files before choosing permanent deletion."),
        body,
        stageFooter(
            QStringLiteral("Continue to confirmation"), true, false,
            [this] { goTo(ClosureStage::confirmation); }, true,
            [this] { goTo(ClosureStage::reason); }, true));
}

// The roles are reversed here: the footer's primary button is the safe one and leaves the page,
// which is why the separate stay button is switched off. The button that deletes sits in the
// panel, next to the field that unlocks it.
QWidget *AssociationDeletionPage::confirmationStage() {
    const ClosurePalette p = paletteForTheme();
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("deletePanel"));
    panel->setStyleSheet(
        QStringLiteral("QFrame#deletePanel{background:rgba(239,68,68,0.06);"
                       "border:1px solid rgba(239,68,68,0.3);border-radius:16px;}"));
    auto *layout = new QVBoxLayout(panel);
    const int inner = width() >= kWideWidth ? 24 : 16;
    layout->setContentsMargins(inner, inner, inner, inner);
    layout->addWidget(
        label(QStringLiteral("Permanent deletion is irreversible"),
              QStringLiteral("font-size:19pt;font-weight:800;color:%1;").arg(p.title)));
    layout->addWidget(label(QStringLiteral("Enter the exact association name to permanently delete "
                                           "all association data and member accounts."),
                            QStringLiteral("color:%1;").arg(p.muted)));
    auto *fieldLabel =
        label(QStringLiteral("Type \"") + associationName() + QStringLiteral("\" to confirm"), {});
    fieldLabel->setObjectName(QStringLiteral("confirmationLabel"));
    layout->addWidget(fieldLabel);
    m_confirmation->setParent(panel);
    m_confirmation->setPlaceholderText(fieldLabel->text());
    layout->addWidget(m_confirmation);
    m_confirmation->show();
    auto *remove = button(m_deleting ? QStringLiteral("Deleting association...")
                                     : QStringLiteral("Delete association"),
                          kRedFilled);
    remove->setObjectName(QStringLiteral("deleteButton"));
    // Worked out at build time as well, because the field may still hold text from an earlier
    // visit to this stage and textChanged does not fire for text that is already there.
    remove->setEnabled(!m_deleting && m_confirmation->text().trimmed() == associationName());
    connect(remove, &QPushButton::clicked, this, [this] { deleteAssociation(); });
    // Lets the field's textChanged handler reach the button of the current card.
    m_deleteButton = remove;
    layout->addWidget(remove);
    return closureFrame(QStringLiteral("⚠"), QStringLiteral("Are you sure you want to delete?"),
                        QStringLiteral("Permanent deletion removes the association, member "
                                       "accounts, and related data. Enter the exact name below to "
                                       "confirm."),
                        panel,
                        stageFooter(
                            QStringLiteral("Please, stay with Kelmar"), true, true,
                            [this] { leave(); }, true, [this] { goTo(ClosureStage::exportData); },
                            false));
}

// The common way out for the back arrow, the stay buttons and the safe button of the last stage.
// Without a navigator around the page it does nothing.
void AssociationDeletionPage::leave() {
    if (core::AppNavigator *navigator = core::AppNavigator::of(this))
        navigator->pop();
}

void AssociationDeletionPage::showMessage(const QString &text) {
    if (core::AppNavigator *navigator = core::AppNavigator::of(this))
        navigator->showSnackBarMessage(text, kMessageDuration);
}

QCoro::Task<> AssociationDeletionPage::confirmPause() {
    // Cleared by Qt when the page is destroyed. The user may leave while the coroutine is
    // suspended, so it is checked after the wait, before members are used.
    QPointer<AssociationDeletionPage> self(this);
    core::AppNavigator *navigator = core::AppNavigator::of(this);
    if (!navigator)
        co_return;
    const QString name = associationName();
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("confirmPauseDialog"));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(label(QStringLiteral("Pause ") + name + QStringLiteral("?"),
                            QStringLiteral("font-size:18px;font-weight:700;")));
    layout->addWidget(label(QStringLiteral("Pausing makes the association inactive and prevents "
                                           "members from accessing its workspace. When you sign "
                                           "in again as the Association Admin, the association "
                                           "will automatically be restored."),
                            {}));
    auto *actions = new QHBoxLayout;
    auto *keep = new QPushButton(QStringLiteral("Keep active"));
    keep->setFlat(true);
    auto *yes = button(QStringLiteral("Pause association"), kRedFilled);
    actions->addStretch();
    actions->addWidget(keep);
    actions->addWidget(yes);
    layout->addLayout(actions);
    QPointer<core::AppNavigator> nav(navigator);
    // The value given to pop is the dialog's answer, which the co_await below receives. The
    // navigator is held weakly because the click comes later, when it might be gone.
    connect(keep, &QPushButton::clicked, dialog, [nav] {
        if (nav)
            nav->pop(false);
    });
    connect(yes, &QPushButton::clicked, dialog, [nav] {
        if (nav)
            nav->pop(true);
    });
    const QVariant answer = co_await navigator->showDialog(dialog);
    // An empty QVariant reads as false, so only an explicit true starts the pause.
    if (self && answer.toBool())
        co_await pauseAssociation();
}

QCoro::Task<> AssociationDeletionPage::pauseAssociation() {
    QPointer<AssociationDeletionPage> self(this);
    m_pausing = true;
    rebuild();
    // Stays empty when the service throws, and that is how the code after the try tells failure
    // from success. A pause without a review date is still a success, since the date is optional
    // inside the result.
    std::optional<AssociationClosureService::PauseResult> result;
    QString failure;
    try {
        AssociationClosureService service;
        result = co_await service.pauseAssociation();
    } catch (const AssociationClosureException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        qWarning().noquote() << "Pause failed:" << error.what();
        failure = QStringLiteral("Unable to pause the association. Please try again.");
    }
    if (!self)
        co_return;
    // Lowered before the rebuild, on success and failure alike, so the new card shows the button
    // ready for another try.
    m_pausing = false;
    rebuild();
    if (!result) {
        showMessage(failure);
        co_return;
    }
    core::AppNavigator *navigator = core::AppNavigator::of(this);
    if (!navigator)
        co_return;
    QString text = QStringLiteral("Member access is now paused. You will be signed out next. Sign "
                                  "in again as the Association Admin whenever you are ready to "
                                  "restore the association.");
    // The server has paused the association either way; only the date may be missing.
    if (result->reviewDate)
        text += QStringLiteral(" Its 365-day retention review date is ") +
                formatReviewDate(*result->reviewDate) + QLatin1Char('.');
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("pausedDialog"));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(label(QStringLiteral("Association paused"),
                            QStringLiteral("font-size:18px;font-weight:700;")));
    auto *body = label(text, {});
    body->setObjectName(QStringLiteral("pausedDialogText"));
    layout->addWidget(body);
    auto *logout = button(QStringLiteral("Log out"), kPurpleFilled);
    layout->addWidget(logout, 0, Qt::AlignRight);
    QPointer<core::AppNavigator> nav(navigator);
    connect(logout, &QPushButton::clicked, dialog, [nav] {
        if (nav)
            nav->pop(true);
    });
    core::PopupOptions options;
    // Switches off closing by a click outside the dialog, as the sign-out comes next and the user
    // should read the text first. The answer is not looked at: once the dialog closes, signing out
    // follows.
    options.barrierDismissible = false;
    co_await navigator->showDialog(dialog, options);
    co_await signOutAfterPause();
}

QCoro::Task<> AssociationDeletionPage::signOutAfterPause() {
    QPointer<AssociationDeletionPage> self(this);
    // Tracking ends while the session is still open, before the sign-out request.
    PresenceService::instance().stopTracking();
    try {
        auto signOutTask = core::BackendClient::instance().auth().signOut();
        co_await signOutTask;
    } catch (const std::exception &error) {
        // A failed sign-out is only logged, and the method goes on to the welcome page regardless.
        qWarning().noquote() << "Sign-out after pause failed:" << error.what();
    }
    if (!self)
        co_return;
    // Uses the app-wide navigator key and not the navigator around this page, as the whole app
    // moves to the signed-out state.
    if (core::AppNavigator *root = core::appNavigatorKey.currentState())
        root->pushAndRemoveUntil(new WelcomeLandingPage, {}, core::removeEveryRoute());
}

QCoro::Task<> AssociationDeletionPage::exportData() {
    QPointer<AssociationDeletionPage> self(this);
    // Kept on the page and not on the card, so a user who changes stage and comes back during an
    // export still finds the button disabled.
    m_exporting = true;
    rebuild();
    QString message;
    try {
        AssociationDataExportService service;
        const QString path = co_await service.exportAssociationData();
        message = QStringLiteral("Association export saved to ") + path;
    } catch (const AssociationDataExportException &error) {
        // The service's own exception brings text meant for the user. Other errors go to the log
        // in detail, while the user sees a general sentence.
        message = error.message();
    } catch (const std::exception &error) {
        qWarning().noquote() << "Export failed:" << error.what();
        message = QStringLiteral("Unable to export association data. Please try again.");
    }
    if (!self)
        co_return;
    showMessage(message);
    m_exporting = false;
    // Draws whichever stage is current by now. If the user has moved on to the confirmation, that
    // card is rebuilt and the typed name is kept.
    rebuild();
}

QCoro::Task<> AssociationDeletionPage::deleteAssociation() {
    // Checks everything again, independent of the button's state: a reason was chosen, no deletion
    // is running and the typed name matches. As m_deleting is raised before the first wait, a
    // second call during the request stops here.
    if (!m_selectedReason || m_deleting || m_confirmation->text().trimmed() != associationName())
        co_return;
    QPointer<AssociationDeletionPage> self(this);
    m_deleting = true;
    rebuild();
    // The reason, the extra text and the typed name are copied into the coroutine before the
    // request, so none of them depends on the page surviving the wait.
    const QString reason = *m_selectedReason;
    // The free text goes along only with "Other". If the user wrote something there and then chose
    // "Too expensive", the service gets the code "too_expensive" and no text.
    const std::optional<QString> other =
        reason == QLatin1String("Other")
            ? std::optional<QString>(m_otherReason->toPlainText().trimmed())
            : std::nullopt;
    const QString typed = m_confirmation->text().trimmed();
    try {
        AssociationClosureService service;
        const QString code = reasonCode(reason);
        co_await service.deleteAssociation(typed, code, other);
        // The association is already deleted at this point. The inner try keeps a sign-out error
        // away from the outer handlers, which would treat it as a failed deletion.
        try {
            auto signOutTask = core::BackendClient::instance().auth().signOut();
            co_await signOutTask;
            if (self) {
                if (core::AppNavigator *root = core::appNavigatorKey.currentState())
                    root->pushAndRemoveUntil(new WelcomeLandingPage, {}, core::removeEveryRoute());
            }
        } catch (const std::exception &error) {
            qWarning().noquote() << "Sign-out after deletion failed:" << error.what();
        }
    } catch (const AssociationClosureException &error) {
        if (self)
            showMessage(error.message());
    } catch (const std::exception &error) {
        qWarning().noquote() << "Deletion failed:" << error.what();
    }
    // Reached after success and failure alike. If the page still exists, the flag is lowered and
    // the card is redrawn with the entered name and reason intact.
    if (self) {
        m_deleting = false;
        rebuild();
    }
}

} // namespace kelmar
