/*
 * Builds a ticket form, checks it, sends it to the support service and hands the new id back
 * through the navigator. open() creates the widget, sizes it for the navigator and waits in
 * showDialog(); the form ends that wait by popping itself, from Cancel without a value or from
 * _submit() with the id. _submit() runs validate() first, then sets m_submitting, which sync()
 * turns into the state of the Submit button. After a failed request the form stays open with its
 * input.
 */
#include "features/support/pages/create_ticket_dialog.h"
#include "core/widgets/busy_spinner.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/support/providers/support_providers.h"
#include "features/support/widgets/support_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::support {

CreateTicketDialog::CreateTicketDialog(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("CreateTicketDialog"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *form = new QWidget;
    scroll->setWidget(form);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addWidget(ui::heading(QStringLiteral("Create Support Ticket"), form, 20));

    column->addWidget(ui::plainLabel(QStringLiteral("Subject"), form));
    m_subject = new QLineEdit(form);
    m_subject->setObjectName(QStringLiteral("supportSubjectField"));
    column->addWidget(m_subject);
    m_subjectError = ui::plainLabel(QStringLiteral("Subject is required"), form,
                                    QStringLiteral("color:#D32F2F;font-size:12px;"));
    m_subjectError->setObjectName(QStringLiteral("supportSubjectError"));
    m_subjectError->hide();
    column->addWidget(m_subjectError);

    column->addWidget(ui::plainLabel(QStringLiteral("Category"), form));
    m_category = new QComboBox(form);
    m_category->setObjectName(QStringLiteral("supportCategoryField"));
    // The box shows label(c) but carries value(c) as item data, and _submit() sends the data, so a
    // label's wording does not affect the request.
    for (const SupportTicketCategory c : allSupportTicketCategories())
        m_category->addItem(label(c), value(c));
    m_category->setCurrentIndex(m_category->findData(value(SupportTicketCategory::account)));
    column->addWidget(m_category);

    m_priority = new QComboBox(form);
    m_priority->setObjectName(QStringLiteral("supportPriorityField"));
    // This box has no caption above it, so each item names itself: "high" is shown as "Priority:
    // High" while its data stays "high".
    for (const QString &p : supportPriorityValues())
        m_priority->addItem(QStringLiteral("Priority: ") + p.left(1).toUpper() + p.mid(1), p);
    m_priority->setCurrentIndex(m_priority->findData(QStringLiteral("normal")));
    column->addWidget(m_priority);

    column->addWidget(ui::plainLabel(QStringLiteral("Related module (optional)"), form));
    m_module = new QComboBox(form);
    m_module->setObjectName(QStringLiteral("supportModuleField"));
    m_module->addItems(supportModuleLabels());
    m_module->setCurrentIndex(-1); // empty until chosen; once chosen it stays chosen
    column->addWidget(m_module);

    column->addWidget(ui::plainLabel(QStringLiteral("Description"), form));
    m_description = new QPlainTextEdit(form);
    m_description->setObjectName(QStringLiteral("supportDescriptionField"));
    // The height follows the font: at a line spacing of 16 the field is between 5 * 16 + 16 = 96
    // and 9 * 16 + 16 = 160 pixels high.
    const int line = m_description->fontMetrics().lineSpacing();
    m_description->setMinimumHeight(line * 5 + 16);
    m_description->setMaximumHeight(line * 9 + 16);
    column->addWidget(m_description);
    m_descriptionError = ui::plainLabel(QStringLiteral("Please describe the issue clearly"), form,
                                        QStringLiteral("color:#D32F2F;font-size:12px;"));
    m_descriptionError->setObjectName(QStringLiteral("supportDescriptionError"));
    m_descriptionError->hide();
    column->addWidget(m_descriptionError);

    auto *note = ui::plainLabel(
        QStringLiteral("Knowledge suggestions will appear here as help articles are published."),
        form, QStringLiteral("background:rgba(10,124,255,0.08);border-radius:10px;padding:10px;"));
    note->setWordWrap(true);
    column->addWidget(note);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), form);
    cancel->setObjectName(QStringLiteral("supportCancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (auto *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    m_submit = new QPushButton(QStringLiteral("Submit"), form);
    m_submit->setObjectName(QStringLiteral("supportSubmitButton"));
    // The returned task is dropped; a QCoro task starts at once and runs on without its handle.
    connect(m_submit, &QPushButton::clicked, this, [this] { _submit(); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(m_submit, 1);
    column->addLayout(buttons);
    column->addStretch();
}

QCoro::Task<QString> CreateTicketDialog::open(core::AppNavigator *nav) {
    auto *dialog = new CreateTicketDialog;
    core::PopupOptions options;
    if (nav->width() < kFullScreenBelow) {
        options.surface = false;
        dialog->setProperty("fullScreenForm", true);
        dialog->setAutoFillBackground(true);
        dialog->setFixedSize(nav->size());
    } else {
        dialog->setProperty("fullScreenForm", false);
        dialog->setMaximumSize(720, 780);
        // In a navigator of 1000 × 700 the form opens at 720 × 652 and may shrink to 560 × 600.
        // The minimum is capped by the window as well, so it cannot exceed the opening size.
        dialog->resize(std::min(720, nav->width() - 48), std::min(780, nav->height() - 48));
        dialog->setMinimumSize(std::min(560, nav->width() - 48), std::min(600, nav->height() - 48));
    }
    const QVariant result = co_await nav->showDialog(dialog, options);
    co_return result.toString();
}

// Tests both fields before returning, so both messages can show at once. Lengths are counted after
// trimming: "  printer  " leaves 7 characters and fails as a description, while ten pass.
bool CreateTicketDialog::validate() {
    const bool subjectOk = !m_subject->text().trimmed().isEmpty();
    const bool descriptionOk = m_description->toPlainText().trimmed().size() >= 10;
    m_subjectError->setVisible(!subjectOk);
    m_descriptionError->setVisible(!descriptionOk);
    return subjectOk && descriptionOk;
}

// Has to follow each change of m_submitting, since the button does not watch the flag.
void CreateTicketDialog::sync() {
    m_submit->setEnabled(!m_submitting);
    BusySpinner::showInButton(m_submit, m_submitting, QStringLiteral("Submit"));
}

QCoro::Task<> CreateTicketDialog::_submit() {
    // A second call while a request is under way stops here; otherwise one form could create two
    // tickets.
    if (!validate() || m_submitting)
        co_return;
    m_submitting = true;
    sync();
    SupportTicketDraft input;
    input.subject = m_subject->text();
    input.description = m_description->toPlainText();
    input.category = m_category->currentData().toString();
    input.priority = m_priority->currentData().toString();
    // Index -1 means no module was chosen, and the draft's field is then left untouched.
    if (m_module->currentIndex() >= 0)
        input.relatedModule = m_module->currentText();
    // The form may be destroyed while the request runs, and the coroutine still resumes. After the
    // await, self is therefore tested before the form is used.
    QPointer<CreateTicketDialog> self(this);
    const auto service = core::ProviderScope::root().read(supportServiceProvider);
    try {
        const QString id = co_await service->createTicket(input);
        if (!self)
            co_return;
        // m_submitting stays true on success, so Submit remains disabled while the form closes.
        if (auto *nav = core::AppNavigator::of(self))
            nav->pop(id);
        co_return;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        if (auto *nav = core::AppNavigator::of(self))
            nav->showSnackBarMessage(QStringLiteral("Unable to create ticket: ") +
                                     QString::fromUtf8(e.what()));
    }
    // Only a failure gets here; clearing the flag lets the user submit the same input again.
    if (!self)
        co_return;
    self->m_submitting = false;
    self->sync();
}

} // namespace kelmar::support
