// The create and edit dialogs of the finance center.
#include "features/finance/pages/finance_pages.h"

#include "core/navigation/app_navigator.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/utils/finance_formatters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar::finance {

using namespace finance_widgets;

namespace {

// Whole cents of a decimal text ("12.5" is 1250); none when it is not a number.
std::optional<qint64> centsOf(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || value < 0 || value > 1e12)
        return std::nullopt;
    return qRound64(value * 100);
}

// The frame of a form dialog: heading, the form, an error line and the two actions. `submit`
// returns the success message or throws; the dialog shows either and closes after a success.
struct FormDialog {
    QWidget *content = new QWidget;
    QFormLayout *form = new QFormLayout;
    QLabel *message = nullptr;
    QPushButton *submit = nullptr;
    QPushButton *cancel = nullptr;

    FormDialog(const QString &heading, const QString &button, const QString &name) {
        content->setObjectName(name);
        content->setMinimumWidth(420);
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(textLabel(heading, QStringLiteral("financeDialogTitle"), 16, true));
        layout->addLayout(form);
        message = textLabel({}, QStringLiteral("financeDialogMessage"));
        layout->addWidget(message);
        auto *row = new QHBoxLayout;
        cancel = actionButton(QStringLiteral("Cancel"), QStringLiteral("financeDialogCancel"));
        submit = actionButton(button, QStringLiteral("financeDialogSubmit"));
        row->addStretch();
        row->addWidget(cancel);
        row->addWidget(submit);
        layout->addLayout(row);
    }
};

QCoro::Task<> runForm(QPointer<core::AppNavigator> navigator, FormDialog dialog, QString busyLabel,
                      std::function<QCoro::Task<QString>()> submit) {
    if (!navigator)
        co_return;
    QPointer<QWidget> content(dialog.content);
    QPushButton *submitButton = dialog.submit;
    QLabel *message = dialog.message;
    const QString label = submitButton->text();
    QObject::connect(dialog.cancel, &QPushButton::clicked, content, [navigator] {
        if (navigator)
            navigator->pop();
    });
    QObject::connect(submitButton, &QPushButton::clicked, content,
                     [navigator, content, submitButton, message, label, busyLabel, submit] {
                         submitButton->setEnabled(false);
                         submitButton->setText(busyLabel);
                         [](QPointer<core::AppNavigator> nav, QPointer<QWidget> box, QPushButton *b,
                            QLabel *m, QString l,
                            std::function<QCoro::Task<QString>()> run) -> QCoro::Task<> {
                             QString text;
                             bool ok = false;
                             try {
                                 text = co_await run();
                                 ok = true;
                             } catch (const FinanceException &e) {
                                 text = e.message();
                             } catch (...) {
                                 text = QStringLiteral("We could not complete that finance "
                                                       "action right now. Please try again.");
                             }
                             if (!box)
                                 co_return;
                             m->setText(text);
                             m->setProperty("ok", ok);
                             b->setText(l);
                             b->setEnabled(!ok);
                             if (ok)
                                 QTimer::singleShot(FinanceTimings::dialogClose, box, [nav] {
                                     if (nav)
                                         nav->pop();
                                 });
                         }(navigator, content, submitButton, message, label, submit);
                     });
    co_await navigator->showDialog(dialog.content);
}

} // namespace

QCoro::Task<> FinanceCenterPage::_openDuesDialog(std::optional<DuesRuleModel> rule) {
    const QString currency = m_dashboard ? m_dashboard->context.currency : QStringLiteral("USD");
    FormDialog dialog(rule ? QStringLiteral("Update dues rule")
                           : QStringLiteral("Create dues rule"),
                      rule ? QStringLiteral("Save changes") : QStringLiteral("Create"),
                      QStringLiteral("financeDuesDialog"));
    auto *title = new QLineEdit(rule ? rule->title : QString());
    title->setObjectName(QStringLiteral("financeRuleTitle"));
    title->setMaxLength(300);
    auto *amount = new QLineEdit(rule ? centsText(rule->amount) : QString());
    amount->setObjectName(QStringLiteral("financeRuleAmount"));
    auto *frequency = new QComboBox;
    frequency->setObjectName(QStringLiteral("financeRuleFrequency"));
    for (FinanceFrequency f :
         {FinanceFrequency::monthly, FinanceFrequency::weekly, FinanceFrequency::quarterly,
          FinanceFrequency::yearly, FinanceFrequency::oneTime})
        frequency->addItem(FinanceFrequencyX::label(f), FinanceFrequencyX::value(f));
    if (rule)
        frequency->setCurrentIndex(
            qMax(0, frequency->findData(FinanceFrequencyX::value(rule->frequency))));
    auto *start = new QDateEdit(rule ? rule->startDate.date() : QDate::currentDate());
    start->setObjectName(QStringLiteral("financeRuleStart"));
    start->setCalendarPopup(true);
    auto *grace = new QSpinBox;
    grace->setObjectName(QStringLiteral("financeRuleGrace"));
    grace->setRange(0, 365);
    grace->setValue(rule ? int(rule->gracePeriodDays) : 0);
    auto *lateFee = new QLineEdit(rule ? centsText(rule->lateFeeAmount) : QString());
    lateFee->setObjectName(QStringLiteral("financeRuleLateFee"));
    dialog.form->addRow(QStringLiteral("Title"), title);
    dialog.form->addRow(
        QStringLiteral("Amount (") + financeCurrencySymbol(currency) + QStringLiteral(")"), amount);
    dialog.form->addRow(QStringLiteral("Frequency"), frequency);
    dialog.form->addRow(QStringLiteral("Start date"), start);
    dialog.form->addRow(QStringLiteral("Grace period (days)"), grace);
    dialog.form->addRow(QStringLiteral("Late fee base"), lateFee);
    QPointer<FinanceCenterPage> self(this);
    const std::optional<QString> ruleId = rule ? std::optional(rule->id) : std::nullopt;
    auto submit = [self, ruleId, title, amount, frequency, start, grace,
                   lateFee]() -> QCoro::Task<QString> {
        DuesRuleInput in;
        in.title = title->text().trimmed();
        const auto cents = centsOf(amount->text());
        if (in.title.isEmpty() || !cents || *cents <= 0)
            throw FinanceException(QStringLiteral("Enter a title and an amount above 0."));
        in.amount = *cents;
        in.frequency = FinanceFrequencyX::fromValue(frequency->currentData().toString());
        in.startDate = start->date().startOfDay();
        in.gracePeriodDays = grace->value();
        in.lateFeeAmount = centsOf(lateFee->text()).value_or(0);
        if (!self)
            co_return QString();
        FinanceCenterPage *page = self.data();
        const std::function<QCoro::Task<>()> save =
            ruleId ? std::function<QCoro::Task<>()>([page, id = *ruleId, in]() -> QCoro::Task<> {
                co_await page->m_service.updateDuesRule(id, in);
            })
                   : std::function<QCoro::Task<>()>([page, in]() -> QCoro::Task<> {
                         co_await page->m_service.createDuesRule(in);
                     });
        const QString done = ruleId ? QStringLiteral("The dues rule was updated successfully.")
                                    : QStringLiteral("The dues rule was created successfully.");
        co_return co_await page->_runDialogAction(save, done);
    };
    const QString busy = rule ? QStringLiteral("Saving...") : QStringLiteral("Creating...");
    const QPointer<core::AppNavigator> navigator = core::AppNavigator::of(this);
    const std::function<QCoro::Task<QString>()> run = submit;
    co_await runForm(navigator, dialog, busy, run);
}

QCoro::Task<>
FinanceCenterPage::_openContributionDialog(std::optional<ContributionCampaignModel> campaign) {
    QPointer<FinanceCenterPage> self(this);
    QList<AssociationProjectModel> projects;
    try {
        projects = co_await m_service.fetchEligibleContributionProjects();
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    FormDialog dialog(campaign ? QStringLiteral("Update contribution")
                               : QStringLiteral("Create contribution"),
                      campaign ? QStringLiteral("Save changes") : QStringLiteral("Create"),
                      QStringLiteral("financeContributionDialog"));
    auto *project = new QComboBox;
    project->setObjectName(QStringLiteral("financeCampaignProject"));
    for (const AssociationProjectModel &p : projects)
        project->addItem(p.projectName, p.id);
    if (campaign && campaign->projectId)
        project->setCurrentIndex(qMax(0, project->findData(*campaign->projectId)));
    auto box = [](const QString &text, const char *name, bool on) {
        auto *b = new QCheckBox(text);
        b->setObjectName(QLatin1String(name));
        b->setChecked(on);
        return b;
    };
    auto *mandatory = box(QStringLiteral("Mandatory share for every member"),
                          "financeCampaignMandatory", campaign && campaign->isMandatory);
    auto *voluntary = box(QStringLiteral("Members may give more"), "financeCampaignVoluntary",
                          !campaign || campaign->isVoluntary);
    auto *online = box(QStringLiteral("Allow online payment"), "financeCampaignOnline",
                       !campaign || campaign->allowOnlinePayment);
    auto *manual = box(QStringLiteral("Allow manual transfer"), "financeCampaignManual",
                       !campaign || campaign->allowManualTransfer);
    dialog.form->addRow(QStringLiteral("Project"), project);
    for (QCheckBox *b : {mandatory, voluntary, online, manual})
        dialog.form->addRow(b);
    const std::optional<QString> campaignId = campaign ? std::optional(campaign->id) : std::nullopt;
    auto submit = [self, campaignId, project, mandatory, voluntary, online,
                   manual]() -> QCoro::Task<QString> {
        const QString projectId = project->currentData().toString();
        if (projectId.isEmpty())
            throw FinanceException(QStringLiteral("Choose a project for this contribution."));
        const bool m = mandatory->isChecked(), v = voluntary->isChecked(), o = online->isChecked(),
                   t = manual->isChecked();
        if (!self)
            co_return QString();
        FinanceCenterPage *page = self.data();
        const std::function<QCoro::Task<>()> save =
            campaignId
                ? std::function<QCoro::Task<>()>(
                      [page, id = *campaignId, projectId, m, v, o, t]() -> QCoro::Task<> {
                          co_await page->m_service.updateContributionCampaign(id, projectId, m, v,
                                                                              o, t);
                      })
                : std::function<QCoro::Task<>()>([page, projectId, m, v, o, t]() -> QCoro::Task<> {
                      co_await page->m_service.createContributionCampaign(projectId, m, v, o, t);
                  });
        const QString done =
            campaignId ? QStringLiteral("The contribution campaign was updated successfully.")
                       : QStringLiteral("The contribution campaign was created successfully.");
        co_return co_await page->_runDialogAction(save, done);
    };
    const QString busy = campaign ? QStringLiteral("Saving...") : QStringLiteral("Creating...");
    const QPointer<core::AppNavigator> navigator = core::AppNavigator::of(this);
    const std::function<QCoro::Task<QString>()> run = submit;
    co_await runForm(navigator, dialog, busy, run);
}

} // namespace kelmar::finance
