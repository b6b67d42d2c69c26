/*
 * Supplies the vote builder's input controls and the dialogs behind them. The controls report
 * through callbacks given by their creator and do not write to a draft themselves. The option and
 * candidate editors use two callbacks: typing updates the editor's own list and goes to onEdited,
 * while adding or removing sends a changed copy to onChanged and leaves the visible rows alone, so
 * the new rows appear once an editor is built from that list. The dialogs are coroutines waiting
 * on the navigator, so a control can be destroyed before its dialog finishes.
 */
#include "features/voting/widgets/vote_builder_controls.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/time/association_time.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::voting {

namespace {

// Builds the text labels of the controls here. Plain text shows any markup in user-entered titles
// or descriptions as typed, and long text wraps.
QLabel *label(const QString &text, QWidget *parent, const QString &name = {}, bool bold = false) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// A two-button dialog around `content`; completes with whether "OK" was pressed.
QCoro::Task<bool> confirmDialog(QWidget *context, QWidget *content, QString name) {
    core::AppNavigator *navigator = core::AppNavigator::of(context);
    // Without a navigator nothing would take over the parentless content, so it is deleted here; a
    // QPointer the caller holds to it then becomes null. The caller sees the same false as for
    // Cancel.
    if (!navigator) {
        delete content;
        co_return false;
    }
    auto *panel = new QWidget;
    panel->setObjectName(name);
    auto *column = new QVBoxLayout(panel);
    column->addWidget(content);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    cancel->setObjectName(name + QStringLiteral("Cancel"));
    auto *ok = new QPushButton(QStringLiteral("OK"), panel);
    ok->setObjectName(name + QStringLiteral("Ok"));
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // Cancel pops without a value, and an empty result converts to false below; OK is the button
    // that pops true.
    QObject::connect(cancel, &QPushButton::clicked, panel, [navigator] { navigator->pop(); });
    QObject::connect(ok, &QPushButton::clicked, panel, [navigator] { navigator->pop(true); });
    const QVariant result = co_await navigator->showDialog(panel);
    co_return result.toBool();
}

} // namespace

// Completes with the id of the chosen row, or with nullopt when there is no navigator or the sheet
// closes without a choice. Choosing the row that is already current also completes with its id, so
// a caller that cares about real changes has to compare.
QCoro::Task<std::optional<QString>> showChoiceSheet(QWidget *context, QString objectName,
                                                    QString title, QString subtitle,
                                                    QList<ChoiceRow> rows, QString currentId) {
    core::AppNavigator *navigator = core::AppNavigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    auto *sheet = new QWidget;
    sheet->setObjectName(objectName);
    auto *column = new QVBoxLayout(sheet);
    auto *header = new QHBoxLayout;
    header->addWidget(label(title, sheet, objectName + QStringLiteral("Title"), true), 1);
    auto *close = new QToolButton(sheet);
    close->setObjectName(objectName + QStringLiteral("Close"));
    close->setText(QStringLiteral("×"));
    header->addWidget(close);
    column->addLayout(header);
    if (!subtitle.isEmpty())
        column->addWidget(label(subtitle, sheet, objectName + QStringLiteral("Subtitle")));
    QObject::connect(close, &QToolButton::clicked, sheet, [navigator] { navigator->pop(); });
    for (const ChoiceRow &row : rows) {
        auto *button = new QPushButton(sheet);
        button->setObjectName(objectName + QStringLiteral("Row"));
        button->setProperty("choiceId", row.id);
        // The property and the checked state both mark the current choice as the sheet opens. If
        // currentId matches no row, none is marked.
        button->setProperty("selected", row.id == currentId);
        button->setText(row.description.isEmpty()
                            ? row.label
                            : row.label + QLatin1Char('\n') + row.description);
        button->setCheckable(true);
        button->setChecked(row.id == currentId);
        // The handler keeps its own copy of the id instead of a reference to the loop's row.
        const QString id = row.id;
        QObject::connect(button, &QPushButton::clicked, sheet,
                         [navigator, id] { navigator->pop(id); });
        column->addWidget(button);
    }
    core::PopupOptions popup;
    const QVariant result = co_await navigator->showBottomSheet(sheet, popup);
    // The close button pops without a value, which must stay distinct from a chosen id, so it is
    // tested before the conversion to a string.
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    co_return result.toString();
}

SelectorTile::SelectorTile(const QString &objectName, const QString &caption, const QString &value,
                           const QString &description, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent)
    , m_value(value)
    , m_onTap(std::move(onTap)) {
    setObjectName(objectName);
    setFrameShape(QFrame::StyledPanel);
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->addWidget(label(caption, this, objectName + QStringLiteral("Caption")));
    column->addWidget(label(value, this, objectName + QStringLiteral("Value"), true));
    if (!description.isEmpty())
        column->addWidget(label(description, this, objectName + QStringLiteral("Description")));
}

// Acts on release of the left button, and only for an enabled tile with a callback. The labels
// inside do not handle the mouse, so a release over them reaches the tile as well.
void SelectorTile::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    if (isEnabled() && event->button() == Qt::LeftButton && m_onTap)
        m_onTap();
}

QString _DateTimeSelector::valueText(const zones::WallClockReading &v) {
    return core::AssociationTime::dateTimeOfReading(v.toUtcFields());
}

// The text is set once from `value`. Picking a new moment does not change the button; it goes to
// onChanged, and a button built with the new value shows it. A compact button stretches with its
// layout, any other is 280 pixels wide.
_DateTimeSelector::_DateTimeSelector(const QString &labelText, const zones::WallClockReading &value,
                                     std::function<void(zones::WallClockReading)> onChanged,
                                     bool compact, QWidget *parent)
    : QPushButton(parent)
    , m_value(value)
    , m_onChanged(std::move(onChanged)) {
    setText(labelText + QLatin1Char('\n') + valueText(value));
    if (compact)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setFixedWidth(280);
    connect(this, &QPushButton::clicked, this, [this] { pick(); });
}

// Asks for the date, then the time, and reports both together; cancelling either dialog reports
// nothing. Choosing day 12 and then 14:05 calls onChanged once with day 12, hour 14, minute 5 and
// zeros in the last two fields.
QCoro::Task<> _DateTimeSelector::pick() {
    // The button may be destroyed while a dialog is open, so members are touched after each wait
    // only if this pointer is still set.
    QPointer<_DateTimeSelector> self(this);
    const QDate today = platform::clock().now().date();
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("voteDatePicker"));
    // The calendar spans 365 days before today to 3650 days after. It keeps its selection inside
    // these limits, so a stored date beyond them opens at the nearest end.
    calendar->setMinimumDate(today.addDays(-365));
    calendar->setMaximumDate(today.addDays(3650));
    calendar->setSelectedDate(QDate(m_value.year, m_value.month, m_value.day));
    QPointer<QCalendarWidget> calendarRef(calendar);
    auto confirmDialogTask = confirmDialog(this, calendar, QStringLiteral("voteDateDialog"));
    const bool dateChosen = co_await confirmDialogTask;
    // confirmDialog() tells only whether OK was pressed; the date is read from the calendar
    // itself, which therefore must still exist here.
    if (!self || !dateChosen || !calendarRef)
        co_return;
    const QDate date = calendarRef->selectedDate();
    auto *time = new QTimeEdit(QTime(m_value.hour, m_value.minute));
    time->setObjectName(QStringLiteral("voteTimePicker"));
    QPointer<QTimeEdit> timeRef(time);
    auto confirmDialogTask2 = confirmDialog(this, time, QStringLiteral("voteTimeDialog"));
    const bool timeChosen = co_await confirmDialogTask2;
    // The same checks as after the date dialog, since this second wait gives the button and the
    // editor another chance to disappear.
    if (!self || !timeChosen || !timeRef)
        co_return;
    const QTime chosen = timeRef->time();
    if (m_onChanged)
        m_onChanged({date.year(), date.month(), date.day(), chosen.hour(), chosen.minute(), 0, 0});
}

_BooleanSettingCard::_BooleanSettingCard(const QString &title, const QString &subtitle, bool value,
                                         std::function<void(bool)> onChanged, bool fullWidth,
                                         QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("booleanSettingCard"));
    setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(label(title, this, {}, true), 1);
    auto *toggle = new QCheckBox(this);
    toggle->setObjectName(QStringLiteral("booleanSettingSwitch"));
    toggle->setAccessibleName(title);
    // Set before the signal is connected, so the starting value is not reported as a change.
    toggle->setChecked(value);
    row->addWidget(toggle);
    column->addLayout(row);
    column->addWidget(label(subtitle, this));
    if (!fullWidth)
        setFixedWidth(230);
    connect(toggle, &QCheckBox::toggled, this, [onChanged](bool on) {
        if (onChanged)
            onChanged(on);
    });
}

// An empty list starts as two blank options. Row i edits m_options[i] for the editor's whole life,
// because the editor never adds or removes elements of its own list; the handlers rely on that
// when they capture i.
_DynamicOptionsEditor::_DynamicOptionsEditor(QList<VoteDraftOption> options,
                                             std::function<void(QList<VoteDraftOption>)> onEdited,
                                             std::function<void(QList<VoteDraftOption>)> onChanged,
                                             QWidget *parent)
    : QWidget(parent)
    , m_options(options.isEmpty() ? QList<VoteDraftOption>{{}, {}} : std::move(options)) {
    setObjectName(QStringLiteral("optionsEditor"));
    auto *column = new QVBoxLayout(this);
    for (int i = 0; i < m_options.size(); ++i) {
        auto *row = new QHBoxLayout;
        auto *field = new QLineEdit(m_options[i].label, this);
        field->setObjectName(QStringLiteral("optionField"));
        field->setPlaceholderText(QStringLiteral("Option %1").arg(i + 1));
        field->setAccessibleName(QStringLiteral("Option %1").arg(i + 1));
        auto *remove = new QToolButton(this);
        remove->setObjectName(QStringLiteral("optionRemove"));
        remove->setText(QStringLiteral("Remove"));
        // With three options each can be removed; with two, every Remove button is disabled, so
        // removal cannot leave fewer than two.
        remove->setEnabled(m_options.size() > 2);
        row->addWidget(field, 1);
        row->addWidget(remove);
        column->addLayout(row);
        // textEdited fires for the user's typing and not for text set by code. The label is
        // replaced while the option's description is carried over.
        connect(field, &QLineEdit::textEdited, this, [this, i, onEdited](const QString &text) {
            m_options[i] = {text, m_options[i].description};
            if (onEdited)
                onEdited(m_options);
        });
        connect(remove, &QToolButton::clicked, this, [this, i, onChanged] {
            // Works on a copy so that m_options keeps matching the rows on screen. Removing index
            // 1 from A, B, C reports A, C, including any text typed so far.
            QList<VoteDraftOption> next = m_options;
            next.removeAt(i);
            if (onChanged)
                onChanged(next);
        });
    }
    auto *add = new QPushButton(QStringLiteral("Add option"), this);
    add->setObjectName(QStringLiteral("addOption"));
    column->addWidget(add, 0, Qt::AlignLeft);
    connect(add, &QPushButton::clicked, this, [this, onChanged] {
        QList<VoteDraftOption> next = m_options;
        // The new option is blank and goes last; it is reported through onChanged because the
        // number of rows changes.
        next.append(VoteDraftOption{});
        if (onChanged)
            onChanged(next);
    });
}

// Follows the same scheme as the options editor, with a card of four fields per candidate. An
// empty list starts as one blank candidate.
_DynamicCandidatesEditor::_DynamicCandidatesEditor(
    QList<VoteDraftCandidate> candidates, std::function<void(QList<VoteDraftCandidate>)> onEdited,
    std::function<void(QList<VoteDraftCandidate>)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_candidates(candidates.isEmpty() ? QList<VoteDraftCandidate>{{}} : std::move(candidates)) {
    setObjectName(QStringLiteral("candidatesEditor"));
    auto *column = new QVBoxLayout(this);
    using Field = QString VoteDraftCandidate::*;
    for (int i = 0; i < m_candidates.size(); ++i) {
        auto *card = new QFrame(this);
        card->setObjectName(QStringLiteral("candidateCard"));
        card->setFrameShape(QFrame::StyledPanel);
        auto *fields = new QVBoxLayout(card);
        // Each caption is paired with a pointer to the member it edits, so one loop can build and
        // connect all four fields. A further text field needs only another pair here.
        const QList<QPair<QString, Field>> names{
            {QStringLiteral("Candidate %1 name").arg(i + 1), &VoteDraftCandidate::name},
            {QStringLiteral("Position / office"), &VoteDraftCandidate::positionTitle},
            {QStringLiteral("Short bio"), &VoteDraftCandidate::shortBio},
            {QStringLiteral("Manifesto / statement"), &VoteDraftCandidate::statement}};
        for (const auto &[caption, member] : names) {
            auto *field = new QLineEdit(m_candidates[i].*member, card);
            field->setObjectName(QStringLiteral("candidateField"));
            field->setPlaceholderText(caption);
            field->setAccessibleName(caption);
            fields->addWidget(field);
            // The member pointer and index are captured by value, so typing changes just that one
            // field of that candidate before the whole list is reported.
            connect(field, &QLineEdit::textEdited, this,
                    [this, i, member, onEdited](const QString &text) {
                        m_candidates[i].*member = text;
                        if (onEdited)
                            onEdited(m_candidates);
                    });
        }
        auto *remove = new QPushButton(QStringLiteral("Remove"), card);
        remove->setObjectName(QStringLiteral("candidateRemove"));
        // The last remaining candidate cannot be removed; the minimum is one here, against two for
        // options.
        remove->setEnabled(m_candidates.size() > 1);
        fields->addWidget(remove, 0, Qt::AlignRight);
        connect(remove, &QPushButton::clicked, this, [this, i, onChanged] {
            // As with options, the copy is changed and m_candidates is not, so the indexes held by
            // the other cards stay valid.
            QList<VoteDraftCandidate> next = m_candidates;
            next.removeAt(i);
            if (onChanged)
                onChanged(next);
        });
        column->addWidget(card);
    }
    auto *add = new QPushButton(QStringLiteral("Add candidate"), this);
    add->setObjectName(QStringLiteral("addCandidate"));
    column->addWidget(add, 0, Qt::AlignLeft);
    connect(add, &QPushButton::clicked, this, [this, onChanged] {
        QList<VoteDraftCandidate> next = m_candidates;
        next.append(VoteDraftCandidate{});
        if (onChanged)
            onChanged(next);
    });
}

_ReviewRow::_ReviewRow(const QString &labelText, const QString &value, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reviewRow"));
    // Label and value are also kept as properties, so they can be read from the row without
    // searching its child labels.
    setProperty("reviewLabel", labelText);
    setProperty("reviewValue", value);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 12);
    auto *name = label(labelText, this);
    // The fixed width lines up the values of rows stacked above one another, however long their
    // labels are.
    name->setFixedWidth(140);
    row->addWidget(name);
    row->addWidget(label(value, this, {}, true), 1);
}

} // namespace kelmar::voting
