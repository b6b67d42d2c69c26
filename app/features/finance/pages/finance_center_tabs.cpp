// The finance center's list tabs: dues rules and contribution campaigns with their menus,
// invoices with their late fees at this moment, and the payments waiting for approval. The tabs
// hold no state: every action goes back to the page.
#include "features/finance/pages/finance_pages.h"

#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/utils/finance_formatters.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::finance {

using namespace finance_widgets;

namespace {

// Red marks an open invoice with a late-fee policy once it is past due, amber the same kind of
// invoice before that. Both reach the widgets as style text and as an upper-case "color" property,
// so kRed is stored there as "#EF4444".
const QColor kRed(0xEF, 0x44, 0x44);
const QColor kAmber(0xF5, 0x9E, 0x0B);

using Action = std::function<QCoro::Task<>()>;

// A centred card with its title, message and one button (disabled without an action).
QWidget *emptyFinanceState(const QString &title, const QString &message, QPushButton *button) {
    // The card sits between two equal stretches in an outer holder, which keeps it centred while
    // its own width stops at 560. The holder is returned without a parent and belongs to whoever
    // adds it to a layout.
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("financeEmptyState"));
    card->setMaximumWidth(560);
    auto *v = new QVBoxLayout(card);
    auto *t = textLabel(title, QStringLiteral("financeEmptyTitle"), 18, true);
    auto *m = textLabel(message, QStringLiteral("financeEmptyMessage"));
    t->setAlignment(Qt::AlignCenter);
    m->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    v->addWidget(m);
    // Adding the button to this layout moves it into the card. A caller that has passed its button
    // here must not place it in another layout as well, which is why both callers return straight
    // after their empty state.
    v->addWidget(button, 0, Qt::AlignCenter);
    auto *holder = new QWidget;
    auto *h = new QHBoxLayout(holder);
    h->addStretch();
    h->addWidget(surface(card));
    h->addStretch();
    return holder;
}

// The "⋮" button of a card with its menu entries, each calling its handler.
QToolButton *menuButton(QWidget *owner, const QString &name,
                        const QList<std::pair<QString, std::function<void()>>> &entries) {
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(
        core::MaterialIcons::icon(QStringLiteral("more_vert"), owner->palette().text().color()));
    // With InstantPopup a press opens the menu at once; the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow that a tool button with a menu would otherwise draw beside the icon.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;}"));
    // QToolButton::setMenu does not take ownership, so the menu is made a child of the button and
    // is deleted with it.
    auto *menu = new QMenu(button);
    menu->setObjectName(name + QStringLiteral("Menu"));
    // Each handler is copied into its connection, so the entry list may be a local of the caller.
    // The owner is the context object: once it is destroyed the connections are gone and no
    // handler can run on a dead page.
    for (const auto &[label, run] : entries)
        QObject::connect(menu->addAction(label), &QAction::triggered, owner, run);
    button->setMenu(menu);
    return button;
}

// A label that keeps to one line, for the rows that wrap item by item.
QLabel *single(QLabel *label) {
    // Without word wrap the text stays whole, so a flow row moves the complete item to its next
    // line instead of breaking inside it.
    label->setWordWrap(false);
    return label;
}

// The weight works as a switch, not as a value: zero adds nothing, and any other number adds
// font-weight:800. With kRed and weight 0 the style is "color:#ef4444;", with 800 it is
// "color:#ef4444;font-weight:800;".
QLabel *colored(const QString &text, const QString &name, const QColor &color, bool bold = true,
                int weight = 0) {
    auto *l = single(textLabel(text, name, 0, bold));
    l->setStyleSheet(
        QStringLiteral("color:%1;%2")
            .arg(color.name(), weight ? QStringLiteral("font-weight:800;") : QString()));
    // This only records the colour as a dynamic property that can be read back from the label; the
    // painting comes from the style sheet above.
    l->setProperty("color", color.name().toUpper());
    return l;
}

} // namespace

// Builds a new, parentless page from the rules held at this moment, so later changes to
// m_duesRules show only after another build. m_dashboard is dereferenced first and must be set
// before the call.
QWidget *FinanceCenterPage::_buildRules() {
    const QString currency = m_dashboard->context.currency;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("financeRules"));
    auto *layout = new QVBoxLayout(page);
    auto *create =
        actionButton(QStringLiteral("Create dues rule"), QStringLiteral("financeRulesCreate"));
    create->setIcon(core::MaterialIcons::icon(QStringLiteral("credit_card"), QColor(Qt::white)));
    // The button starts in the state that m_isBusy has now. m_busyControls gathers the controls of
    // these tabs whose enabled state follows that flag, so a new control that starts an action and
    // should be locked belongs there too.
    create->setEnabled(!m_isBusy);
    m_busyControls << create;
    // An empty optional opens the dialog without an existing rule; the "Edit dues rule" entry
    // below passes the rule itself.
    connect(create, &QPushButton::clicked, this, [this] { _openDuesDialog(std::nullopt); });
    // The create button goes either into the empty card or to the top of the list, never both,
    // hence the early return.
    if (m_duesRules.isEmpty()) {
        layout->addWidget(emptyFinanceState(
            QStringLiteral("No dues rule created yet"),
            QStringLiteral("Define recurring dues, set due schedules, and let Kelmar generate "
                           "invoices for members automatically."),
            create));
        layout->addStretch();
        return page;
    }
    layout->addWidget(create, 0, Qt::AlignLeft);
    // as_const keeps the range loop from detaching the implicitly shared list, which would copy
    // all the rules just to read them.
    for (const DuesRuleModel &rule : std::as_const(m_duesRules)) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("financeRuleCard"));
        auto *h = new QHBoxLayout(card);
        auto *v = new QVBoxLayout;
        v->addWidget(textLabel(rule.title, QStringLiteral("financeRuleTitle"), 0, true));
        v->addWidget(textLabel(FinanceFrequencyX::label(rule.frequency) + QStringLiteral(" • ") +
                                   formatFinanceMoney(currency, rule.amount) +
                                   QStringLiteral(" • ") + rule.status,
                               QStringLiteral("financeRuleFacts")));
        v->addWidget(
            textLabel(QStringLiteral("Next generation: ") + financeDayText(rule.nextGenerationAt),
                      QStringLiteral("financeRuleNext")));
        if (!rule.description.isEmpty())
            v->addWidget(textLabel(rule.description, QStringLiteral("financeRuleDescription")));
        h->addLayout(v, 1);
        // Status comparisons are exact: "Active" offers what an inactive rule offers.
        const QString id = rule.id;
        // Builds a menu handler for one target status and its success message. Everything is
        // captured by value because the handler runs long after the loop variable and this
        // method's locals are gone.
        auto status = [this, id](QString next, QString done) {
            return [this, id, next, done] {
                // The inner lambda is a coroutine, and its captures live in the lambda object, not
                // in the coroutine frame. Whatever runs it must therefore keep that object alive
                // until the task has finished.
                _runAction(
                    [this, id, next]() -> QCoro::Task<> {
                        co_await m_service.updateDuesRuleStatus(id, next);
                    },
                    done);
            };
        };
        // The entries depend on the status. An "active" rule gets edit, move to inactive, archive
        // and delete; an "inactive" one gets edit, mark active, archive and delete; an "archived"
        // one gets edit, mark active and delete.
        QList<std::pair<QString, std::function<void()>>> entries{
            {QStringLiteral("Edit dues rule"), [this, rule] {
                 _openDuesDialog(rule);
             }}};
        if (rule.status != QLatin1String("active"))
            entries.append({QStringLiteral("Mark active"),
                            status(QStringLiteral("active"),
                                   QStringLiteral("The dues rule is active again."))});
        else
            entries.append({QStringLiteral("Move to inactive"),
                            status(QStringLiteral("inactive"),
                                   QStringLiteral("The dues rule was moved to inactive."))});
        if (rule.status != QLatin1String("archived"))
            entries.append({QStringLiteral("Archive rule"),
                            status(QStringLiteral("archived"),
                                   QStringLiteral("The dues rule was archived successfully."))});
        // Deleting does not use the status helper: the handler keeps its own copy of the rule and
        // leaves the rest to _deleteDuesRule.
        entries.append({QStringLiteral("Delete rule"), [this, rule] {
                            _deleteDuesRule(rule);
                        }});
        QToolButton *menu = menuButton(this, QStringLiteral("financeRuleMenu"), entries);
        menu->setEnabled(!m_isBusy);
        m_busyControls << menu;
        h->addWidget(menu, 0, Qt::AlignTop);
        layout->addWidget(surface(card));
    }
    // The closing stretch takes the spare height, so a few cards stay at the top instead of
    // spreading over the page.
    layout->addStretch();
    return page;
}

// Follows the same pattern as _buildRules, including the need for a set m_dashboard: one create
// button, an early return for an empty list, then one card with a menu for each campaign.
QWidget *FinanceCenterPage::_buildContributions() {
    const QString currency = m_dashboard->context.currency;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("financeCampaigns"));
    auto *layout = new QVBoxLayout(page);
    auto *create = actionButton(QStringLiteral("Create contribution"),
                                QStringLiteral("financeCampaignsCreate"));
    create->setIcon(core::MaterialIcons::icon(QStringLiteral("campaign"), QColor(Qt::white)));
    create->setEnabled(!m_isBusy);
    m_busyControls << create;
    connect(create, &QPushButton::clicked, this, [this] { _openContributionDialog(std::nullopt); });
    if (m_campaigns.isEmpty()) {
        layout->addWidget(emptyFinanceState(
            QStringLiteral("No contribution campaign yet"),
            QStringLiteral("Launch project contributions, levies, emergency drives, and voluntary "
                           "fundraising from one place."),
            create));
        layout->addStretch();
        return page;
    }
    layout->addWidget(create, 0, Qt::AlignLeft);
    for (const ContributionCampaignModel &c : std::as_const(m_campaigns)) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("financeCampaignCard"));
        auto *v = new QVBoxLayout(card);
        // The project name wins over the title, which is shown only when the name is empty. A
        // campaign titled "Roof fund" without a project name is headed "Roof fund".
        v->addWidget(textLabel(c.projectName.isEmpty() ? c.title : c.projectName,
                               QStringLiteral("financeCampaignHeading"), 0, true));
        v->addWidget(textLabel(c.description.isEmpty() ? QStringLiteral("No description provided.")
                                                       : c.description,
                               QStringLiteral("financeCampaignDescription")));
        // The mandatory flag is tested first, so a campaign with both flags set reads "Mode:
        // mandatory". "Mode: mixed" appears only when neither flag is set.
        QStringList facts{QStringLiteral("Type: ") + humanizeSlugLabel(c.projectType),
                          QStringLiteral("Budget: ") +
                              formatFinanceMoney(currency, c.projectBudget),
                          QStringLiteral("Status: ") + humanizeSlugLabel(c.status),
                          c.isMandatory   ? QStringLiteral("Mode: mandatory")
                          : c.isVoluntary ? QStringLiteral("Mode: voluntary")
                                          : QStringLiteral("Mode: mixed")};
        // The share is optional: it is tested before it is read, and a missing, zero or negative
        // share leaves the fact out.
        if (c.amountPerMember && *c.amountPerMember > 0)
            facts << QStringLiteral("Member share: ") +
                         formatFinanceMoney(currency, *c.amountPerMember);
        if (!c.projectStatus.isEmpty())
            facts << QStringLiteral("Project: ") + humanizeSlugLabel(c.projectStatus);
        auto *factBox = new QWidget;
        auto *flow = new FlowLayout(14, factBox);
        for (const QString &fact : facts)
            flow->addWidget(single(textLabel(fact, QStringLiteral("financeCampaignFact"))));
        v->addWidget(factBox);
        // Only the presence of a target counts here, not its size. Unlike the member share, a
        // target of zero still produces a progress line.
        if (c.targetAmount)
            v->addWidget(textLabel(
                QStringLiteral("Progress: ") + formatFinanceMoney(currency, c.progressAmount) +
                    QStringLiteral(" of ") + formatFinanceMoney(currency, *c.targetAmount),
                QStringLiteral("financeCampaignProgress"), 0, true));
        const QString id = c.id;
        // The same kind of handler factory as for dues rules, with the campaign id copied because
        // the click comes after the loop has ended.
        auto status = [this, id](QString next, QString done) {
            return [this, id, next, done] {
                _runAction(
                    [this, id, next]() -> QCoro::Task<> {
                        co_await m_service.updateContributionCampaignStatus(id, next);
                    },
                    done);
            };
        };
        QList<std::pair<QString, std::function<void()>>> entries{
            {QStringLiteral("Edit contribution"), [this, c] {
                 _openContributionDialog(c);
             }}};
        // An "active" campaign offers completed and cancelled, a "completed" one active and
        // cancelled, and a "cancelled" one only active. The comparison is exact, so any other
        // spelling, such as "Active", is offered both "Mark active" and "Cancel contribution".
        if (c.status != QLatin1String("active"))
            entries.append({QStringLiteral("Mark active"),
                            status(QStringLiteral("active"),
                                   QStringLiteral("The contribution campaign is active again."))});
        else
            entries.append(
                {QStringLiteral("Mark completed"),
                 status(QStringLiteral("completed"),
                        QStringLiteral("The contribution campaign was marked completed."))});
        if (c.status != QLatin1String("cancelled"))
            entries.append({QStringLiteral("Cancel contribution"),
                            status(QStringLiteral("cancelled"),
                                   QStringLiteral("The contribution campaign was cancelled."))});
        entries.append({QStringLiteral("Delete contribution"), [this, c] {
                            _deleteContribution(c);
                        }});
        QToolButton *menu = menuButton(this, QStringLiteral("financeCampaignMenu"), entries);
        menu->setEnabled(!m_isBusy);
        m_busyControls << menu;
        v->addWidget(menu, 0, Qt::AlignRight);
        layout->addWidget(surface(card));
    }
    layout->addStretch();
    return page;
}

// Builds the filter row and the first batch of cards, and leaves a function in m_moreInvoices when
// invoices remain. The list is shown as m_invoices holds it; no filtering happens here.
QWidget *FinanceCenterPage::_buildInvoices() {
    const QString currency = m_dashboard->context.currency;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("financeInvoicesTab"));
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    auto *filter = new QComboBox;
    filter->setObjectName(QStringLiteral("financeInvoiceFilter"));
    filter->setAccessibleName(QStringLiteral("Filter invoices"));
    filter->setToolTip(QStringLiteral("Filter invoices"));
    filter->setFixedWidth(220);
    // Each pair holds the visible label and the status value stored as item data. The two can
    // differ: "Pending" stands for "pending_confirmation".
    const QList<std::pair<const char *, const char *>> values{
        {"All", "all"},   {"Unpaid", "unpaid"},   {"Pending", "pending_confirmation"},
        {"Paid", "paid"}, {"Overdue", "overdue"}, {"Rejected", "rejected"}};
    for (const auto &[label, value] : values)
        filter->addItem(QLatin1String(label), QLatin1String(value));
    // findData returns -1 for a filter that is not in the list; qMax turns that into 0, so the box
    // shows "All" instead of nothing.
    filter->setCurrentIndex(qMax(0, filter->findData(m_invoiceStatusFilter)));
    // The activated signal comes only from a choice by the user, so setting the index from code
    // cannot call _setInvoiceFilter and start another rebuild.
    connect(filter, &QComboBox::activated, this,
            [this, filter] { _setInvoiceFilter(filter->currentData().toString()); });
    top->addWidget(filter);
    top->addStretch();
    // Never disabled: the page drops a press while an action runs.
    const bool narrow = window()->width() < 700;
    // In a window narrower than 700 the button keeps only its icon, and the tooltip still names
    // it. The width is that of this widget's window, since the new page has no parent yet, and it
    // is read once per build.
    auto *exportButton = actionButton(narrow ? QString() : QStringLiteral("Export"),
                                      QStringLiteral("financeInvoicesExport"));
    exportButton->setIcon(core::MaterialIcons::icon(QStringLiteral("download"), QColor(Qt::white)));
    exportButton->setToolTip(QStringLiteral("Export"));
    connect(exportButton, &QPushButton::clicked, this, [this] {
        // The filter is copied at the moment of the click, so a change of the filter while the
        // export runs does not alter what is being exported.
        const QString f = m_invoiceStatusFilter;
        _runAction([this, f]() -> QCoro::Task<> { co_await m_service.exportInvoicesCsv(f); },
                   QStringLiteral("The invoice export has been prepared."));
    });
    top->addWidget(exportButton);
    layout->addLayout(top);
    // There is no early return here: the filter must stay reachable so that the user can leave an
    // empty view. The code below then simply builds no cards.
    if (m_invoices.isEmpty()) {
        auto *empty = emptyState(QStringLiteral("No invoices found"),
                                 QStringLiteral("The selected invoice view is currently empty. New "
                                                "dues and contributions will generate finance "
                                                "records here."));
        layout->addWidget(empty);
    }
    // One time serves all cards of this page, including those of later batches, because addCard
    // captures it by value. Their head and figures therefore show fees as of the build, however
    // late the user scrolls.
    const QDateTime now = QDateTime::currentDateTime();
    // The cards have a layout of their own in front of the stretch, so batches added later still
    // land above it.
    auto *list = new QVBoxLayout;
    list->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(list);
    layout->addStretch();
    // Cards are built a batch at a time as the list scrolls towards its end: an association with
    // thousands of invoices would otherwise spend minutes building widgets nobody has scrolled to.
    auto addCard = [this, list, currency, now](const FinanceInvoiceModel &i) {
        const qint64 fee = i.lateFeeAt(now), total = i.totalDueAt(now);
        // A fee is a warning only on an open invoice that carries a late-fee policy: a settled
        // invoice's fee, or the zero of an invoice without a policy, is plain text.
        const bool feeWarns = !i.isSettled() && i.hasLateFeePolicy();
        // A settled invoice, or one without a policy, gets the normal text colour. An open invoice
        // with a policy gets red when past due and amber before that.
        const QColor feeColor = !feeWarns          ? palette().text().color()
                                : i.isPastDue(now) ? kRed
                                                   : kAmber;
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("financeInvoiceCard"));
        auto *v = new QVBoxLayout(card);
        auto *head = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        left->addWidget(textLabel(i.title, QStringLiteral("financeInvoiceTitle"), 0, true));
        left->addWidget(textLabel(i.memberName + QStringLiteral(" • ") + i.invoiceNumber +
                                      QStringLiteral(" • ") + humanizeSlugLabel(i.status),
                                  QStringLiteral("financeInvoiceMeta")));
        head->addLayout(left, 1);
        auto *right = new QVBoxLayout;
        auto *totalLabel = textLabel(formatFinanceMoney(currency, total),
                                     QStringLiteral("financeInvoiceTotal"), 0, true);
        totalLabel->setAlignment(Qt::AlignRight);
        right->addWidget(totalLabel);
        // The head mentions a late fee only if a policy exists or a fee is stored, so a stored fee
        // stays visible after the policy is gone. The figures row below prints the fee in every
        // case, even zero.
        if (i.hasLateFeePolicy() || i.storedLateFee > 0) {
            QLabel *late = colored(QStringLiteral("Late fee ") + formatFinanceMoney(currency, fee),
                                   QStringLiteral("financeInvoiceLateFee"), feeColor);
            late->setAlignment(Qt::AlignRight);
            right->addWidget(late);
        }
        head->addLayout(right);
        v->addLayout(head);
        auto *figures = new QWidget;
        auto *flow = new FlowLayout(14, figures);
        flow->addWidget(
            single(textLabel(QStringLiteral("Base due: ") + formatFinanceMoney(currency, i.amount),
                             QStringLiteral("financeInvoiceBase"))));
        flow->addWidget(colored(QStringLiteral("Late fee: ") + formatFinanceMoney(currency, fee),
                                QStringLiteral("financeInvoiceFee"), feeColor));
        flow->addWidget(colored(QStringLiteral("Total now: ") + formatFinanceMoney(currency, total),
                                QStringLiteral("financeInvoiceTotalNow"), palette().text().color(),
                                true, 800));
        v->addWidget(figures);
        // The running late-fee state of an invoice still to be paid.
        if (feeWarns) {
            // The summary reads its own "now".
            const QDateTime at = QDateTime::currentDateTime();
            const QColor color = i.isPastDue(at) ? kRed : kAmber;
            // The order decides: one full increment day already gives "Increment active", whatever
            // the grace check would say. With no increment day an invoice within grace reads
            // "Grace active", and all the rest reads "Due watch".
            const QString stage = i.incrementDaysAt(at) >= 1 ? QStringLiteral("Increment active")
                                  : i.isWithinGrace(at)      ? QStringLiteral("Grace active")
                                                             : QStringLiteral("Due watch");
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("financeLateFeeSummary"));
            box->setProperty("stage", stage);
            box->setProperty("color", color.name().toUpper());
            // Makes the plain widget paint the background that its style sheet defines.
            box->setAttribute(Qt::WA_StyledBackground);
            // The background is tied to the object name so that the labels inside do not paint it
            // again; they take only the text colour. For kAmber this gives rgba(245,158,11,26),
            // about a tenth opaque, with text in #f59e0b.
            box->setStyleSheet(
                QStringLiteral("QWidget#financeLateFeeSummary{background:rgba(%1,%2,%3,26);"
                               "border-radius:12px;} QLabel{color:%4;}")
                    .arg(color.red())
                    .arg(color.green())
                    .arg(color.blue())
                    .arg(color.name()));
            auto *row = new FlowLayout(14, box);
            row->addWidget(single(textLabel(QStringLiteral("Late fee: ") +
                                                formatFinanceMoney(currency, i.lateFeeAt(at)),
                                            {}, 0, true)));
            row->addWidget(
                single(textLabel(stage, QStringLiteral("financeLateFeeStage"), 0, true)));
            row->addWidget(single(textLabel(QStringLiteral("Total due now: ") +
                                                formatFinanceMoney(currency, i.totalDueAt(at)),
                                            {}, 0, true)));
            v->addWidget(box);
        }
        list->addWidget(surface(card));
    };
    // The stored function outlives this call, so it works on its own copy. The position in built
    // then keeps matching the list even if m_invoices is replaced; implicit sharing makes the copy
    // cheap.
    const QList<FinanceInvoiceModel> invoices = m_invoices;
    // The counter is shared so that the copy kept in m_moreInvoices goes on where the first call
    // stopped, and so that the check after that call sees the progress.
    auto built = std::make_shared<qsizetype>(0);
    auto more = [invoices, built, addCard] {
        // The end is fixed once, before the counter moves. With 120 invoices and a batch of 50,
        // say, the calls stop at 50, 100 and 120; a further call finds nothing left and adds no
        // card.
        for (const qsizetype end = qMin(invoices.size(), *built + invoiceCardBatch); *built < end;
             ++*built)
            addCard(invoices[*built]);
    };
    more();
    // The stored function writes into a layout that belongs to this page, so it may be called only
    // while the page exists. When the first batch covers everything, the member is left untouched
    // here.
    if (*built < invoices.size())
        m_moreInvoices = more;
    return page;
}

// Builds one card per waiting payment. An empty list gets a message without a button, and the
// method runs on to its normal end because the loop has nothing to do.
QWidget *FinanceCenterPage::_buildApprovals() {
    const QString currency = m_dashboard->context.currency;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("financeApprovalsTab"));
    auto *layout = new QVBoxLayout(page);
    if (m_pendingApprovals.isEmpty())
        layout->addWidget(emptyState(QStringLiteral("No pending payment confirmations"),
                                     QStringLiteral("Submitted proofs and manual finance "
                                                    "confirmations will collect here for "
                                                    "treasurer or admin review.")));
    for (const FinancePaymentModel &p : std::as_const(m_pendingApprovals)) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("financeApprovalCard"));
        auto *v = new QVBoxLayout(card);
        v->addWidget(textLabel(p.memberName, QStringLiteral("financeApprovalMember"), 0, true));
        v->addWidget(textLabel(p.invoiceTitle + QStringLiteral(" • ") +
                                   financeMethodLabel(p.paymentMethod) + QStringLiteral(" • ") +
                                   formatFinanceMoney(currency, p.grossAmount),
                               QStringLiteral("financeApprovalText")));
        v->addWidget(textLabel(p.payerNote.isEmpty() ? QStringLiteral("No member note attached.")
                                                     : p.payerNote,
                               QStringLiteral("financeApprovalNote")));
        auto *buttons = new QHBoxLayout;
        auto *proof =
            actionButton(QStringLiteral("Open proof"), QStringLiteral("financeViewProof"));
        proof->setIcon(core::MaterialIcons::icon(QStringLiteral("attach_file"), QColor(Qt::white)));
        auto *approve = actionButton(QStringLiteral("Approve"), QStringLiteral("financeApprove"));
        approve->setIcon(core::MaterialIcons::icon(QStringLiteral("check"), QColor(Qt::white)));
        auto *reject = actionButton(QStringLiteral("Reject"), QStringLiteral("financeReject"));
        reject->setIcon(core::MaterialIcons::icon(QStringLiteral("cancel"), QColor(Qt::white)));
        // Each handler holds its own copy of the payment, since the reference p ends with the loop
        // and m_pendingApprovals may have changed by the time of the click.
        connect(proof, &QPushButton::clicked, this, [this, p] { _openProofPreview(p); });
        connect(approve, &QPushButton::clicked, this, [this, p] { _approvePayment(p); });
        connect(reject, &QPushButton::clicked, this, [this, p] { _rejectPayment(p); });
        buttons->addWidget(proof);
        // Only approve and reject follow the busy state. The proof button is left out, so a proof
        // can still be opened while an action is running.
        for (QPushButton *b : {approve, reject}) {
            b->setEnabled(!m_isBusy);
            m_busyControls << b;
            buttons->addWidget(b);
        }
        buttons->addStretch();
        v->addLayout(buttons);
        layout->addWidget(surface(card));
    }
    layout->addStretch();
    return page;
}

} // namespace kelmar::finance
