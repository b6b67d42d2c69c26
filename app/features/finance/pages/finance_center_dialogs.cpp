// The create and edit dialogs of the finance center.
#include "features/finance/pages/finance_dialogs.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/widgets/busy_spinner.h"
#include "features/finance/pages/finance_pages.h"
#include "features/finance/pages/finance_payment_methods_tab.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/utils/finance_formatters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kelmar::finance {

using namespace finance_widgets;

namespace {

// The same violet as the preview box's stylesheet, which spells it in decimal as 124,58,237;
// change both together.
const QColor kViolet(0x7C, 0x3A, 0xED);
const QColor kAmber(0xF5, 0x9E, 0x0B);

// The outcome panel at the top of a form (the error wins) and the submit button's busy state: a
// spinner beside the busy label.
class FormState {
public:
    // Keeps plain pointers and owns none of them: the slot belongs to the form's layout and the
    // buttons to the dialog around it. The object is itself a member of the form, so it goes when
    // the form goes.
    FormState(QVBoxLayout *slot, QPushButton *submit, QPushButton *cancel, QString label,
              QString busyLabel)
        : m_slot(slot)
        , m_submit(submit)
        , m_cancel(cancel)
        , m_label(std::move(label))
        , m_busyLabel(std::move(busyLabel)) {}

    // Doubles as the re-entry guard: both `_handleSubmit` methods return at once while it is set.
    bool submitting = false;
    // Callers set one and reset the other before `sync`, which draws whichever is there; with
    // neither set the slot stays empty.
    std::optional<QString> error, success;

    // Brings the panel and both buttons in line with the fields above. Changing a field shows
    // nothing until this runs, so callers set the fields first and call it last.
    void sync() {
        // `takeAt` hands over the layout item but not its widget, so both need removing. The
        // widget is hidden at once because `deleteLater` waits for the event loop, and until then
        // the old panel would still show beside the new one.
        while (QLayoutItem *item = m_slot->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        if (error || success)
            m_slot->addWidget(financeFeedback(error ? *error : *success, error.has_value()));
        // The spinner in the colour of the busy label, so it reads on the button's ground.
        BusySpinner::showBesideLabel(
            m_submit, submitting, m_label, m_busyLabel,
            m_submit->palette().color(QPalette::Disabled, QPalette::ButtonText));
        m_submit->setEnabled(!submitting);
        // Cancel is locked during a submit too. The close control of the full-screen page is not,
        // so a form can still go away while its operation runs.
        m_cancel->setEnabled(!submitting);
    }

private:
    QVBoxLayout *m_slot;
    QPushButton *m_submit;
    QPushButton *m_cancel;
    QString m_label, m_busyLabel;
};

// Runs a form's submit operation: the sentence in green and the close shortly after, or the
// failure in red; `sync` brings the rest of the form in line. Nothing after the form is gone.
QCoro::Task<> runFormSubmit(QWidget *form, FormState *state,
                            std::function<QCoro::Task<QString>()> operation, QString fallback,
                            std::function<void()> sync) {
    // The form can be closed and destroyed while the operation is awaited. `state` belongs to the
    // form and dies with it, so this pointer is what tells whether either may still be touched.
    QPointer<QWidget> alive(form);
    state->submitting = true;
    // Clears the outcome of an earlier attempt, so a retry does not run under the old error panel.
    state->error.reset();
    state->success.reset();
    sync();
    state->sync();
    // The outcome is kept in the coroutine's own locals, since `state` may no longer exist when
    // the operation ends.
    std::optional<QString> error, success;
    try {
        success = co_await operation();
    } catch (const FinanceException &e) {
        // A FinanceException carries a sentence meant for the user and is shown as it is; any
        // other exception is replaced by the form's fallback sentence, so technical text does not
        // reach the panel.
        error = e.message();
    } catch (...) {
        error = fallback;
    }
    // Must come before any use of `state` or `sync`: both reach into the form. The operation
    // itself has already run to its end, only its outcome goes unshown.
    if (!alive)
        co_return;
    state->submitting = false;
    state->error = error;
    state->success = success;
    sync();
    state->sync();
    // The form is the timer's context object, so if it is destroyed before the delay is over the
    // call is dropped. After a failure no timer starts and the form stays open for another try.
    if (success)
        QTimer::singleShot(FinanceTimings::dialogClose, form,
                           [form] { closeAdaptiveFinanceForm(form); });
}

QLineEdit *lineField(const QString &name, const QString &text = {}, const QString &hint = {}) {
    auto *f = new QLineEdit(text);
    f->setObjectName(name);
    f->setPlaceholderText(hint);
    return f;
}

// A labelled field: the label above the control.
QWidget *labelled(const QString &label, QWidget *field) {
    // The box and label take their names from the field, so the field must be named before it
    // comes here: `financeRuleDueDay` gives `financeRuleDueDayBox` and `financeRuleDueDayLabel`.
    // Hiding the box hides label and control together.
    auto *box = new QWidget;
    box->setObjectName(field->objectName() + QStringLiteral("Box"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(textLabel(label, field->objectName() + QStringLiteral("Label")));
    v->addWidget(field);
    return box;
}

QCheckBox *switchBox(const QString &text, const QString &name, bool on) {
    auto *b = new QCheckBox(text);
    b->setObjectName(name);
    b->setChecked(on);
    return b;
}

// None for blank text, for anything that is not a whole number and for a value outside `int`: " 45
// " gives 45, while "4.5" and "" give none.
std::optional<int> integerOf(const QString &text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<double> numberOf(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// Rounds instead of truncating because most decimal fractions are not exact in binary: 0.29 * 100
// comes out just under 29, and a plain cast would lose a cent. 12.5 gives 1250.
qint64 centsOf(double value) {
    return qRound64(value * 100);
}

// The fields of a dues rule, for creating one (no `initial`) or editing one. It gathers a
// DuesRuleInput and hands it to `options.submit`, and knows nothing of the service behind it. The
// submit and cancel buttons are passed in because they sit in the dialog's action bar, outside
// this widget.
class DuesRuleForm final : public QWidget {
public:
    DuesRuleForm(DuesRuleDialogOptions options, QPushButton *submit, QPushButton *cancel)
        : m_options(std::move(options))
        , m_startDate(m_options.initial ? m_options.initial->startDate
                                        : QDateTime::currentDateTime())
        , m_endDate(m_options.initial ? m_options.initial->endDate : std::nullopt) {
        setObjectName(QStringLiteral("financeDuesDialog"));
        // Refers into `m_options`, not into the constructor's parameter, which has been moved from
        // by now.
        const std::optional<DuesRuleInput> &in = m_options.initial;
        auto *layout = new QVBoxLayout(this);
        auto *slot = new QVBoxLayout;
        layout->addLayout(slot);
        // Needed before the last line of the constructor, which draws the first state. The slot
        // was added to the layout first, so the outcome panel appears above the fields.
        m_state = std::make_unique<FormState>(slot, submit, cancel, m_options.submitLabel,
                                              m_options.busyLabel);
        m_title = lineField(QStringLiteral("financeRuleTitle"), in ? in->title : QString());
        m_title->setMaxLength(300);
        m_description = new QPlainTextEdit(in ? in->description : QString());
        m_description->setObjectName(QStringLiteral("financeRuleDescription"));
        // Between two and four text lines plus 12 pixels: with a line spacing of 16 the box may be
        // 44 to 76 pixels high, and longer text scrolls inside it.
        const int line = m_description->fontMetrics().lineSpacing();
        m_description->setMinimumHeight(line * 2 + 12);
        m_description->setMaximumHeight(line * 4 + 12);
        // Cents become text with two decimals and a point, which `numberOf` and `centsOf` read
        // back to the same amount: 1250 shows as "12.50" and returns as 1250.
        m_amount = lineField(QStringLiteral("financeRuleAmount"),
                             in ? QString::number(double(in->amount) / 100.0, 'f', 2) : QString());
        m_frequency = new QComboBox;
        m_frequency->setObjectName(QStringLiteral("financeRuleFrequency"));
        for (FinanceFrequency f :
             {FinanceFrequency::weekly, FinanceFrequency::monthly, FinanceFrequency::quarterly,
              FinanceFrequency::yearly, FinanceFrequency::custom, FinanceFrequency::oneTime})
            m_frequency->addItem(FinanceFrequencyX::label(f), int(f));
        // The row is looked up by the enum value stored as its data, so the order of the drop-down
        // can change without touching this or the readers of `currentData`. A new rule starts as
        // monthly.
        m_frequency->setCurrentIndex(
            m_frequency->findData(int(in ? in->frequency : FinanceFrequency::monthly)));
        m_dueDay = lineField(QStringLiteral("financeRuleDueDay"),
                             in && in->dueDay ? QString::number(*in->dueDay) : QString(),
                             QStringLiteral("1 to 28"));
        m_cycle =
            lineField(QStringLiteral("financeRuleCustomCycle"),
                      in && in->customCycleDays ? QString::number(*in->customCycleDays) : QString(),
                      QStringLiteral("Example: 45"));
        // A new rule starts without grace days or late fee; an edited one shows its own.
        m_grace = lineField(QStringLiteral("financeRuleGrace"),
                            in ? QString::number(in->gracePeriodDays) : QStringLiteral("0"));
        m_lateFee = lineField(QStringLiteral("financeRuleLateFee"),
                              in ? QString::number(double(in->lateFeeAmount) / 100.0, 'f', 2)
                                 : QStringLiteral("0.00"));
        m_reminders =
            switchBox(QStringLiteral("Send reminders automatically"),
                      QStringLiteral("financeRuleReminders"), in ? in->autoReminders : true);
        m_autoGenerate = switchBox(QStringLiteral("Generate invoices automatically"),
                                   QStringLiteral("financeRuleAutoGenerate"),
                                   in ? in->autoGenerateInvoices : true);

        const QString code = m_options.currency;
        layout->addWidget(labelled(QStringLiteral("Title"), m_title));
        layout->addWidget(labelled(QStringLiteral("Description"), m_description));
        layout->addWidget(labelled(QStringLiteral("Amount (") + code + QLatin1Char(')'), m_amount));
        layout->addWidget(labelled(QStringLiteral("Frequency"), m_frequency));
        // The whole boxes are kept, not just the fields, so that `syncFrequency` can hide a label
        // along with its control.
        m_dueDayBox = labelled(QStringLiteral("Due day of month"), m_dueDay);
        m_cycleBox = labelled(QStringLiteral("Custom cycle days"), m_cycle);
        layout->addWidget(m_dueDayBox);
        layout->addWidget(m_cycleBox);
        auto *pair = new QHBoxLayout;
        pair->addWidget(labelled(QStringLiteral("Grace period (days)"), m_grace));
        pair->addWidget(
            labelled(QStringLiteral("Late fee (") + code + QLatin1Char(')'), m_lateFee));
        layout->addLayout(pair);
        layout->addWidget(textLabel(
            QStringLiteral("After the grace period ends, Kelmar will keep increasing the late fee "
                           "automatically each day based on the configured penalty rule."),
            QStringLiteral("financeRuleNote"), 9));
        layout->addWidget(m_reminders);
        layout->addWidget(m_autoGenerate);
        layout->addStretch();
        // Connected only after both boxes exist, because `syncFrequency` dereferences them;
        // selecting the frequency further up would otherwise have called it with null pointers.
        // The direct call below makes up for that missed signal.
        connect(m_frequency, &QComboBox::currentIndexChanged, this, [this] { syncFrequency(); });
        // The returned task is dropped on purpose of nothing waiting for it: the coroutine goes on
        // by itself and reports through the panel.
        connect(submit, &QPushButton::clicked, this, [this] { _handleSubmit(); });
        syncFrequency();
        m_state->sync();
    }

    // Checks the fields, copies them into a DuesRuleInput and leaves the rest to `runFormSubmit`.
    // A refused form shows its error without becoming busy, so the user can correct it right away.
    QCoro::Task<> _handleSubmit() {
        if (m_state->submitting)
            co_return;
        const std::optional<double> amount = numberOf(m_amount->text());
        // A blank title, an unreadable amount and an amount of zero or less share one message.
        // `!amount` is tested before the value is read, as an empty optional must not be
        // dereferenced.
        if (m_title->text().trimmed().isEmpty() || !amount || *amount <= 0) {
            m_state->error = QStringLiteral("Enter a valid title and amount before continuing.");
            m_state->success.reset();
            m_state->sync();
            co_return;
        }
        DuesRuleInput in;
        in.title = m_title->text().trimmed();
        in.description = m_description->toPlainText().trimmed();
        in.amount = centsOf(*amount);
        // The item data holds the enum's integer, put there by the constructor from the same enum.
        in.frequency = FinanceFrequency(m_frequency->currentData().toInt());
        // The form has no controls for the start and end dates; they pass through as they came,
        // and a new rule starts at the moment the form was built.
        in.startDate = m_startDate;
        in.endDate = m_endDate;
        // Read whatever the frequency: a value typed under another one is handed over too.
        in.dueDay = integerOf(m_dueDay->text());
        in.customCycleDays = integerOf(m_cycle->text());
        // Blank or unreadable text counts as 0 here and for the late fee below, and does not stop
        // the submit. The two optional numbers above stay unset instead.
        in.gracePeriodDays = integerOf(m_grace->text()).value_or(0);
        in.lateFeeAmount = centsOf(numberOf(m_lateFee->text()).value_or(0));
        in.autoReminders = m_reminders->isChecked();
        in.autoGenerateInvoices = m_autoGenerate->isChecked();
        // The form has no targeting controls: an edited rule keeps whom it reaches.
        if (const std::optional<DuesRuleInput> &initial = m_options.initial) {
            // Copied field by field since `in` was built from scratch: without these lines an edit
            // would reset the targeting to the defaults of DuesRuleInput. A new rule keeps those
            // defaults.
            in.appliesToAll = initial->appliesToAll;
            in.applicableRoles = initial->applicableRoles;
            in.selectedMemberIds = initial->selectedMemberIds;
            in.exemptRoles = initial->exemptRoles;
            in.exemptMemberIds = initial->exemptMemberIds;
        }
        // A copy, not a reference to `m_options`, which dies with the form. The callback is a
        // coroutine lambda that reads its captures from its own function object, so that object
        // has to last until the call ends; the copy inside `operation` is held by `runFormSubmit`
        // for that long.
        const auto submit = m_options.submit;
        // `in` is captured by value as well, so typing into the fields during the save does not
        // alter what is being saved.
        const std::function<QCoro::Task<QString>()> operation = [submit, in] {
            return submit(in);
        };
        auto runFormSubmitTask = runFormSubmit(
            this, m_state.get(), operation,
            QStringLiteral("We could not save this dues rule right now. Please try again."), [] {});
        // The form may be gone when this resumes, so no member may be used after it.
        co_await runFormSubmitTask;
    }

private:
    // Weekly and one-time rules show neither box. Hiding a field keeps its text, so switching the
    // frequency back and forth loses nothing typed.
    void syncFrequency() {
        const auto f = FinanceFrequency(m_frequency->currentData().toInt());
        m_dueDayBox->setVisible(f == FinanceFrequency::monthly ||
                                f == FinanceFrequency::quarterly || f == FinanceFrequency::yearly);
        m_cycleBox->setVisible(f == FinanceFrequency::custom);
    }

    // Must stay declared before the two dates: members are initialised in declaration order, and
    // both dates are read out of `m_options.initial`.
    DuesRuleDialogOptions m_options;
    QDateTime m_startDate;
    std::optional<QDateTime> m_endDate;
    // `runFormSubmit` holds a plain pointer to this object, which is valid exactly as long as the
    // form that owns it.
    std::unique_ptr<FormState> m_state;
    QLineEdit *m_title, *m_amount, *m_dueDay, *m_cycle, *m_grace, *m_lateFee;
    QPlainTextEdit *m_description;
    QComboBox *m_frequency;
    QCheckBox *m_reminders, *m_autoGenerate;
    QWidget *m_dueDayBox = nullptr, *m_cycleBox = nullptr;
};

// A project in the drop-down: its name in bold over its type, budget and status, and an amber
// note when it already has a campaign; an item that cannot be chosen is dimmed.
class ProjectItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The model keeps the project's id under `Qt::UserRole`, so the delegate's own roles start one
    // above it. This one holds the finished second line as text.
    static constexpr int detailRole = Qt::UserRole + 1;
    // True when another campaign already uses the project; it adds the third line, in both the
    // height and the painting.
    static constexpr int takenRole = Qt::UserRole + 2;

    // The 14 pixels are the 7 left free above and below the text in `paint`, and the line count
    // must match what is painted there. With a line spacing of 16 a row is 46 pixels high, or 62
    // with the note.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const int lines = index.data(takenRole).toBool() ? 3 : 2;
        return {option.rect.width(), option.fontMetrics.lineSpacing() * lines + 14};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // Opacity, pen and font are all changed below; without the save and the matching restore
        // they would carry over to whatever the view paints next.
        painter->save();
        // Dimming applies to everything painted after it, the amber note included. A disabled row
        // gets no hover wash, so it does not look clickable.
        if (!(index.flags() & Qt::ItemIsEnabled))
            painter->setOpacity(0.45);
        else if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, option.palette.highlight().color().lighter(170));
        const QRect r = option.rect.adjusted(10, 7, -10, -7);
        const int line = option.fontMetrics.lineSpacing();
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(option.palette.text().color());
        // The name is shortened with the metrics of the bold font, since bold text is usually
        // wider and the plain metrics would let it run past the edge.
        painter->drawText(
            QRect(r.left(), r.top(), r.width(), line), Qt::AlignLeft,
            QFontMetrics(bold).elidedText(index.data().toString(), Qt::ElideRight, r.width()));
        painter->setFont(option.font);
        painter->drawText(QRect(r.left(), r.top() + line, r.width(), line), Qt::AlignLeft,
                          index.data(detailRole).toString());
        if (index.data(takenRole).toBool()) {
            painter->setPen(kAmber);
            painter->drawText(QRect(r.left(), r.top() + 2 * line, r.width(), line), Qt::AlignLeft,
                              QStringLiteral("Contribution already created"));
        }
        painter->restore();
    }
};

QString dayMonthYear(const QDateTime &time) {
    return core::AssociationTime::date(time);
}

QWidget *projectPreview(const AssociationProjectModel &p, const QString &currency) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("financeCampaignPreview"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The rule selects by object name, so the labels inside the box do not get a background and
    // rounded corners of their own. Renaming the box without changing the selector would lose the
    // style.
    box->setStyleSheet(QStringLiteral("QWidget#financeCampaignPreview{background:rgba(124,58,237,"
                                      "20);border-radius:14px;}"));
    auto *h = new QHBoxLayout(box);
    auto *thumb = new QLabel;
    thumb->setFixedSize(64, 64);
    thumb->setAlignment(Qt::AlignCenter);
    thumb->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("work"), 32, kViolet));
    h->addWidget(thumb, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->addWidget(textLabel(p.projectName, QStringLiteral("financeCampaignPreviewName"), 0, true));
    // The budget is in cents, like the other amounts, and is formatted in the currency the dialog
    // was opened with.
    QStringList facts{QStringLiteral("Type: ") + humanizeSlugLabel(p.projectType),
                      QStringLiteral("Budget: ") + formatFinanceMoney(currency, p.budget),
                      QStringLiteral("Status: ") + humanizeSlugLabel(p.status)};
    if (p.endDate)
        facts << QStringLiteral("Ends: ") + dayMonthYear(*p.endDate);
    v->addWidget(textLabel(facts.join(QStringLiteral("   ")),
                           QStringLiteral("financeCampaignPreviewFacts")));
    h->addLayout(v, 1);
    return box;
}

// Picks a project and sets how its contribution is funded and paid. Unlike the dues form it
// depends on a list handed in by the caller, and `m_selected` is the one record of the choice: the
// drop-down writes it, while the preview and the submit read it.
class ContributionForm final : public QWidget {
public:
    ContributionForm(ContributionDialogOptions options, QPushButton *submit, QPushButton *cancel)
        : m_options(std::move(options)) {
        setObjectName(QStringLiteral("financeContributionDialog"));
        // For a new contribution this is a default-constructed result, so its defaults decide how
        // the four switches start.
        const ContributionFormResult in = m_options.initial.value_or(ContributionFormResult{});
        // An edited campaign without a project counts as no selection, the same as a new one.
        if (m_options.initial && !in.projectId.isEmpty())
            m_selected = in.projectId;
        auto *layout = new QVBoxLayout(this);
        auto *slot = new QVBoxLayout;
        layout->addLayout(slot);
        m_state = std::make_unique<FormState>(slot, submit, cancel, m_options.submitLabel,
                                              m_options.busyLabel);
        if (m_options.projects.isEmpty()) {
            // Without projects no drop-down is built and `m_project` stays null. The submit button
            // still works but ends in the "Select a valid project" message, as `selectedProject`
            // finds nothing.
            auto *none = financeFeedback(
                QStringLiteral("There is no eligible project right now. Create or reopen a "
                               "project that is still planning or ongoing before opening a "
                               "contribution."),
                true);
            none->setObjectName(QStringLiteral("financeCampaignNoProject"));
            layout->addWidget(none);
        } else {
            m_project = new QComboBox;
            m_project->setObjectName(QStringLiteral("financeCampaignProject"));
            // Parented to the drop-down because `setModel` does not take ownership.
            auto *model = new QStandardItemModel(m_project);
            for (const AssociationProjectModel &p : std::as_const(m_options.projects)) {
                auto *item = new QStandardItem(p.projectName);
                // `findData` and `itemData` look at `Qt::UserRole` unless told otherwise, which is
                // why the id goes there.
                item->setData(p.id, Qt::UserRole);
                item->setData(humanizeSlugLabel(p.projectType) + QStringLiteral(" • ") +
                                  formatFinanceMoney(m_options.currency, p.budget) +
                                  QStringLiteral(" • ") + humanizeSlugLabel(p.status),
                              ProjectItemDelegate::detailRole);
                // The project of the campaign being edited has a campaign too, namely this one, so
                // it is left selectable; otherwise an edit would show its own project as
                // unavailable.
                const bool taken = p.hasContributionCampaign && p.id != m_selected;
                item->setData(taken, ProjectItemDelegate::takenRole);
                item->setEnabled(!taken);
                model->appendRow(item);
            }
            m_project->setModel(model);
            m_project->setItemDelegate(new ProjectItemDelegate(m_project));
            // Without a match `findData` returns -1, which clears the drop-down. That matters for
            // a new contribution: setting the model can leave a row current, and the control would
            // then show a project while `m_selected` holds none.
            m_project->setCurrentIndex(m_project->findData(m_selected.value_or(QString())));
            // `activated` reports the user's choices and not changes made in code, so the
            // selection set just above does not pass through here.
            connect(m_project, &QComboBox::activated, this, [this](int index) {
                m_selected = m_project->itemData(index).toString();
                syncPreview();
            });
            layout->addWidget(labelled(QStringLiteral("Project contribution source"), m_project));
        }
        // Created even when there are no projects, because `syncPreview` empties it without a null
        // check.
        m_previewSlot = new QVBoxLayout;
        layout->addLayout(m_previewSlot);
        m_mandatory = switchBox(QStringLiteral("Mandatory contribution"),
                                QStringLiteral("financeCampaignMandatory"), in.isMandatory);
        m_voluntary = switchBox(QStringLiteral("Voluntary contribution"),
                                QStringLiteral("financeCampaignVoluntary"), in.isVoluntary);
        m_online = switchBox(QStringLiteral("Allow online payment route"),
                             QStringLiteral("financeCampaignOnline"), in.allowOnline);
        m_manual = switchBox(QStringLiteral("Allow bank/manual submission"),
                             QStringLiteral("financeCampaignManual"), in.allowManual);
        m_mandatory->setToolTip(QStringLiteral(
            "Each active member gets a required contribution share based on the project budget."));
        m_voluntary->setToolTip(QStringLiteral(
            "Members can still support the project voluntarily from their payment area."));
        // The two modes exclude each other once either is touched.
        connect(m_mandatory, &QCheckBox::clicked, this,
                [this](bool on) { m_voluntary->setChecked(!on); });
        // `clicked` is not emitted by `setChecked`, so the two handlers do not set each other off.
        // Turning one switch off turns the other on, so after the first click exactly one is set;
        // until then the stored values stand as loaded.
        connect(m_voluntary, &QCheckBox::clicked, this,
                [this](bool on) { m_mandatory->setChecked(!on); });
        for (QCheckBox *b : {m_mandatory, m_voluntary, m_online, m_manual})
            layout->addWidget(b);
        layout->addStretch();
        connect(submit, &QPushButton::clicked, this, [this] { _handleSubmit(); });
        // Shows the preview of an edited campaign's project at once; for a new one it leaves the
        // slot empty.
        syncPreview();
        m_state->sync();
    }

    // Runs the checks in order and reports just the first that fails. What passes is copied into a
    // plain result before anything is awaited, so the operation does not depend on the form.
    QCoro::Task<> _handleSubmit() {
        if (m_state->submitting)
            co_return;
        // Points into the project list in `m_options`, so it is used before the await and not
        // kept.
        const AssociationProjectModel *project = selectedProject();
        std::optional<QString> invalid;
        if (!project)
            invalid = QStringLiteral("Select a valid project before continuing.");
        else if (!m_mandatory->isChecked() && !m_voluntary->isChecked())
            invalid = QStringLiteral("Choose at least one contribution mode so members know how "
                                     "this project should be funded.");
        else if (!m_online->isChecked() && !m_manual->isChecked())
            invalid = QStringLiteral("Enable at least one payment route before creating this "
                                     "contribution.");
        if (invalid) {
            m_state->error = invalid;
            m_state->success.reset();
            m_state->sync();
            co_return;
        }
        // Filled by position, and the last four are all `bool`: swapping two would still compile
        // and store the wrong setting. The order is project, mandatory, voluntary, online, manual.
        const ContributionFormResult result{project->id, m_mandatory->isChecked(),
                                            m_voluntary->isChecked(), m_online->isChecked(),
                                            m_manual->isChecked()};
        const auto submit = m_options.submit;
        const std::function<QCoro::Task<QString>()> operation = [submit, result] {
            return submit(result);
        };
        // Passes `syncEnabled`, so the project and the switches are locked while the save runs and
        // released with its outcome.
        auto runFormSubmitTask = runFormSubmit(
            this, m_state.get(), operation,
            QStringLiteral("We could not save this contribution right now. Please try again."),
            [this] { syncEnabled(); });
        co_await runFormSubmitTask;
    }

private:
    // Null when nothing is chosen, when the id is empty and when it is not in the list, which can
    // happen if an edited campaign's project is not among those offered. The user must then pick
    // one before submitting.
    const AssociationProjectModel *selectedProject() const {
        if (!m_selected || m_selected->isEmpty())
            return nullptr;
        for (const AssociationProjectModel &p : m_options.projects)
            if (p.id == *m_selected)
                return &p;
        return nullptr;
    }
    // Rebuilds the preview from `m_selected`: the old box is hidden first and deleted later, as in
    // `FormState::sync`, and nothing takes its place when no project is found.
    void syncPreview() {
        while (QLayoutItem *item = m_previewSlot->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        if (const AssociationProjectModel *p = selectedProject())
            m_previewSlot->addWidget(projectPreview(*p, m_options.currency));
    }
    // Called by `runFormSubmit` just after it changes `submitting`, which is where the state is
    // read from.
    void syncEnabled() {
        const bool on = !m_state->submitting;
        if (m_project)
            m_project->setEnabled(on);
        for (QCheckBox *b : {m_mandatory, m_voluntary, m_online, m_manual})
            b->setEnabled(on);
    }

    ContributionDialogOptions m_options;
    // The chosen project's id, or none until an edit supplies it or the user picks one.
    std::optional<QString> m_selected;
    std::unique_ptr<FormState> m_state;
    QComboBox *m_project = nullptr;
    QVBoxLayout *m_previewSlot = nullptr;
    QCheckBox *m_mandatory, *m_voluntary, *m_online, *m_manual;
};

// The pair of actions every form has: "Cancel" closes it with no result.
std::pair<QPushButton *, QPushButton *> formActions(const QString &submitLabel) {
    auto *cancel = actionButton(QStringLiteral("Cancel"), QStringLiteral("financeDialogCancel"));
    auto *submit = actionButton(submitLabel, QStringLiteral("financeDialogSubmit"));
    // Both have the same type, so callers must unpack them in this order; a mix-up would compile.
    // They have no parent yet and are wired by the caller, since the form they act on is built
    // after them.
    return {cancel, submit};
}

} // namespace

// Takes over `form` and `actions`, builds the frame around them and waits on the navigator. The
// width is looked at once, when the form opens: resizing the window later does not turn a dialog
// into a page or back.
QCoro::Task<> showAdaptiveFinanceForm(core::AppNavigator *navigator, QString title, QWidget *form,
                                      QList<QPushButton *> actions, int contentWidth) {
    if (!navigator) {
        // Nothing has a parent at this point, so the form and the buttons would leak if they were
        // not deleted here.
        delete form;
        qDeleteAll(actions);
        co_return;
    }
    const bool fullScreen = navigator->width() < kFinanceDialogBreakpoint;
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("financeFormShell"));
    frame->setProperty("fillsWindow", fullScreen);
    auto *layout = new QVBoxLayout(frame);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area becomes the form's owner, which ties the form's life to the frame.
    scroll->setWidget(form);
    auto *bar = new QHBoxLayout;
    // The close handler runs on a later click, so it checks that the navigator still exists.
    QPointer<core::AppNavigator> nav(navigator);
    if (fullScreen) {
        // A page over the window: the close control on top (never disabled), the actions
        // sharing the bottom bar.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *top = new QHBoxLayout;
        top->setContentsMargins(8, 8, 16, 8);
        auto *close = new QPushButton;
        close->setObjectName(QStringLiteral("financeFormClose"));
        close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"),
                                                 core::AppTheme::current().palette().onSurface));
        close->setFlat(true);
        close->setAccessibleName(QStringLiteral("Close"));
        // Pops without asking the form, even during a submit. This is the case the `alive` check
        // in `runFormSubmit` is there for.
        QObject::connect(close, &QPushButton::clicked, frame, [nav] {
            if (nav)
                nav->pop();
        });
        top->addWidget(close);
        top->addWidget(textLabel(title, QStringLiteral("financeDialogTitle"), 16, true), 1);
        layout->addLayout(top);
        if (form->layout())
            form->layout()->setContentsMargins(16, 8, 16, 8);
        layout->addWidget(scroll, 1);
        bar->setContentsMargins(16, 8, 16, 16);
        // Equal stretch gives the buttons equal shares of the width; in the dialog below a leading
        // stretch pushes them to the end of the bar instead.
        for (QPushButton *b : actions)
            bar->addWidget(b, 1);
        layout->addLayout(bar);
        co_await navigator->push(frame);
    } else {
        layout->addWidget(textLabel(title, QStringLiteral("financeDialogTitle"), 16, true));
        scroll->setFixedWidth(contentWidth);
        // At least 560 pixels high, or 200 less than the window when that is smaller: a window of
        // 700 gives 500, one of 1000 gives 560.
        scroll->setMinimumHeight(qMin(560, navigator->height() - 200));
        layout->addWidget(scroll, 1);
        bar->addStretch();
        for (QPushButton *b : actions)
            bar->addWidget(b);
        layout->addLayout(bar);
        co_await navigator->showDialog(frame);
    }
}

// Used by Cancel and by the delayed close after a success, so it may come twice for one form. The
// second call finds another route on top, or none, and does nothing.
void closeAdaptiveFinanceForm(QWidget *form) {
    core::AppNavigator *navigator = core::AppNavigator::of(form);
    if (!navigator)
        return;
    // Only the frame holding this form, never a route that has come over it since.
    const core::Route *top = navigator->currentRoute();
    if (top && top->widget() && top->widget()->isAncestorOf(form))
        navigator->pop();
}

// Fills the form's input from a stored rule; amounts stay in cents. The rule's id is not part of
// the input, so `_openDuesDialog` carries it separately to the update.
DuesRuleInput duesRuleFormFromRule(const DuesRuleModel &r) {
    DuesRuleInput in;
    in.title = r.title;
    in.description = r.description;
    in.amount = r.amount;
    in.frequency = r.frequency;
    in.startDate = r.startDate;
    in.endDate = r.endDate;
    in.dueDay = r.dueDay;
    in.dueDate = r.dueDate;
    in.customCycleDays = r.customCycleDays;
    in.gracePeriodDays = int(r.gracePeriodDays);
    in.lateFeeAmount = r.lateFeeAmount;
    in.autoReminders = r.autoReminders;
    in.appliesToAll = r.appliesToAll;
    in.applicableRoles = r.applicableRoles;
    in.selectedMemberIds = r.selectedMemberIds;
    in.exemptRoles = r.exemptRoles;
    in.exemptMemberIds = r.exemptMemberIds;
    in.autoGenerateInvoices = r.autoGenerateInvoices;
    return in;
}

ContributionFormResult ContributionFormResult::fromCampaign(const ContributionCampaignModel &c) {
    // Positional, with four `bool` values in the order of ContributionFormResult. A campaign
    // without a project gives an empty id, which the form treats as nothing chosen.
    return {c.projectId.value_or(QString()), c.isMandatory, c.isVoluntary, c.allowOnlinePayment,
            c.allowManualTransfer};
}

QCoro::Task<> showDuesRuleDialog(core::AppNavigator *navigator, DuesRuleDialogOptions options) {
    // The buttons come first because the form takes them in its constructor, and their label is
    // read before `options` is moved away.
    const auto [cancel, submit] = formActions(options.submitLabel);
    // Copied now, since `options` is moved into the form on the next line and the title is needed
    // after that.
    const QString title = options.title;
    auto *form = new DuesRuleForm(std::move(options), submit, cancel);
    // The form is the context object, so a click after it is destroyed does nothing.
    QObject::connect(cancel, &QPushButton::clicked, form,
                     [form] { closeAdaptiveFinanceForm(form); });
    const QList<QPushButton *> actions{cancel, submit};
    co_await showAdaptiveFinanceForm(navigator, title, form, actions);
}

QCoro::Task<> showContributionDialog(core::AppNavigator *navigator,
                                     ContributionDialogOptions options) {
    // The same sequence as in `showDuesRuleDialog`: buttons, title, then the form that takes the
    // options, and Cancel wired once the form exists.
    const auto [cancel, submit] = formActions(options.submitLabel);
    const QString title = options.title;
    auto *form = new ContributionForm(std::move(options), submit, cancel);
    QObject::connect(cancel, &QPushButton::clicked, form,
                     [form] { closeAdaptiveFinanceForm(form); });
    const QList<QPushButton *> actions{cancel, submit};
    co_await showAdaptiveFinanceForm(navigator, title, form, actions);
}

// Opens the form for a new rule, or for `rule` when one is given; that single choice decides the
// texts, the initial values and whether the submit updates or creates.
QCoro::Task<> FinanceCenterPage::_openDuesDialog(std::optional<DuesRuleModel> rule) {
    QPointer<FinanceCenterPage> self(this);
    DuesRuleDialogOptions options;
    // The currency comes from the loaded dashboard; before there is one, "USD" stands in.
    options.currency = m_dashboard ? m_dashboard->context.currency : QStringLiteral("USD");
    options.title = rule ? QStringLiteral("Update dues rule") : QStringLiteral("Create dues rule");
    options.submitLabel = rule ? QStringLiteral("Save changes") : QStringLiteral("Create");
    options.busyLabel = rule ? QStringLiteral("Saving...") : QStringLiteral("Creating...");
    if (rule)
        options.initial = duesRuleFormFromRule(*rule);
    const std::optional<QString> ruleId = rule ? std::optional(rule->id) : std::nullopt;
    // Runs when the user submits, possibly after this page is gone, hence the check of `self`. The
    // exception it throws then is caught by `runFormSubmit` and shown in the form.
    options.submit = [self, ruleId](DuesRuleInput in) -> QCoro::Task<QString> {
        if (!self)
            throw FinanceException(
                QStringLiteral("We could not save this dues rule right now. Please try again."));
        FinanceCenterPage *page = self.data();
        // The two lambdas have different types, so each is wrapped in the same `std::function`
        // type for the conditional to compile. `save` stays in this coroutine's frame until the
        // await below ends, which keeps the captured id and input alive while the service call
        // runs.
        const std::function<QCoro::Task<>()> save =
            ruleId ? std::function<QCoro::Task<>()>([page, id = *ruleId, in]() -> QCoro::Task<> {
                co_await page->m_service.updateDuesRule(id, in);
            })
                   : std::function<QCoro::Task<>()>([page, in]() -> QCoro::Task<> {
                         co_await page->m_service.createDuesRule(in);
                     });
        const QString done = ruleId ? QStringLiteral("The dues rule was updated successfully.")
                                    : QStringLiteral("The dues rule was created successfully.");
        // The text returned here is what the form shows in green; an exception takes the red path
        // instead.
        co_return co_await page->_runDialogAction(save, done);
    };
    auto showDuesRuleDialogTask =
        showDuesRuleDialog(core::AppNavigator::of(this), std::move(options));
    co_await showDuesRuleDialogTask;
}

// Works like `_openDuesDialog`, but first has to fetch the projects a contribution can be tied to,
// so the dialog appears only after that answer.
QCoro::Task<>
FinanceCenterPage::_openContributionDialog(std::optional<ContributionCampaignModel> campaign) {
    QPointer<FinanceCenterPage> self(this);
    QList<AssociationProjectModel> projects;
    try {
        projects = co_await m_service.fetchEligibleContributionProjects();
    } catch (...) {
        // If the projects cannot be fetched, no dialog opens.
        co_return;
    }
    // The page may have been destroyed during the fetch, and the lines below read its members.
    if (!self)
        co_return;
    ContributionDialogOptions options;
    options.currency = m_dashboard ? m_dashboard->context.currency : QStringLiteral("USD");
    // A snapshot: the form does not refresh the list while it is open.
    options.projects = projects;
    options.title =
        campaign ? QStringLiteral("Update contribution") : QStringLiteral("Create contribution");
    options.submitLabel = campaign ? QStringLiteral("Save changes") : QStringLiteral("Create");
    options.busyLabel = campaign ? QStringLiteral("Saving...") : QStringLiteral("Creating...");
    if (campaign)
        options.initial = ContributionFormResult::fromCampaign(*campaign);
    const std::optional<QString> campaignId = campaign ? std::optional(campaign->id) : std::nullopt;
    // Chooses between update and create by `campaignId`, with the same check for a vanished page
    // and the same `save` wrapper as the dues dialog.
    options.submit = [self, campaignId](ContributionFormResult r) -> QCoro::Task<QString> {
        if (!self)
            throw FinanceException(
                QStringLiteral("We could not save this contribution right now. Please try again."));
        FinanceCenterPage *page = self.data();
        const std::function<QCoro::Task<>()> save =
            campaignId
                ? std::function<QCoro::Task<>()>([page, id = *campaignId, r]() -> QCoro::Task<> {
                      // Four `bool` arguments in a row: the compiler will not notice if two change
                      // places, here or in the create call below.
                      co_await page->m_service.updateContributionCampaign(
                          id, r.projectId, r.isMandatory, r.isVoluntary, r.allowOnline,
                          r.allowManual);
                  })
                : std::function<QCoro::Task<>()>([page, r]() -> QCoro::Task<> {
                      co_await page->m_service.createContributionCampaign(
                          r.projectId, r.isMandatory, r.isVoluntary, r.allowOnline, r.allowManual);
                  });
        const QString done =
            campaignId ? QStringLiteral("The contribution campaign was updated successfully.")
                       : QStringLiteral("The contribution campaign was created successfully.");
        co_return co_await page->_runDialogAction(save, done);
    };
    auto showContributionDialogTask =
        showContributionDialog(core::AppNavigator::of(this), std::move(options));
    co_await showContributionDialogTask;
}

} // namespace kelmar::finance
