/*
 * Holds the behaviour both help-desk pages share: arranging the panes, filling the queue, standing
 * in for missing details, and sending or uploading on the selected ticket. A derived page must
 * have created the shared widgets before these methods run, as they are used without null checks.
 * Sending and uploading set a flag, let the page show it through syncBusy(), and re-read through
 * _refresh().
 */
#include "features/support/pages/support_desk_page.h"

#include "core/providers/provider_scope.h"
#include "features/support/providers/support_providers.h"
#include "features/support/services/support_service.h"
#include "features/support/widgets/support_desk.h"

#include <QBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kelmar::support {

SupportDeskPage::SupportDeskPage(QWidget *parent)
    : QWidget(parent) {}

void SupportDeskPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    syncLayout();
}

// setFixedWidth() and setFixedHeight() set minimum and maximum at once, so each branch must lift
// the limits the other one set; otherwise a page widened and narrowed again would keep stale
// sizes.
void SupportDeskPage::arrangePanes(bool narrow, QWidget *conversation, const PaneSizes &sizes) {
    m_content->setContentsMargins(narrow ? 10 : 24, 18, narrow ? 10 : 24, 18);
    m_split->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    QWidget *split = m_split->parentWidget();
    if (narrow) {
        m_queue->setMinimumWidth(0);
        m_queue->setMaximumWidth(QWIDGETSIZE_MAX);
        if (sizes.stackedQueueHeight > 0)
            m_queue->setFixedHeight(sizes.stackedQueueHeight);
        conversation->setFixedHeight(sizes.stackedConversationHeight);
        split->setMinimumHeight(0);
        split->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_queue->setFixedWidth(sizes.queueWidth);
        m_queue->setMinimumHeight(0);
        m_queue->setMaximumHeight(QWIDGETSIZE_MAX);
        conversation->setMinimumHeight(0);
        conversation->setMaximumHeight(QWIDGETSIZE_MAX);
        split->setFixedHeight(sizes.splitHeight);
    }
}

void SupportDeskPage::snack(const QString &text) {
    ui::snack(this, text);
}

// Appends rows without removing old ones, so the caller empties m_queueRows first. With 20 tickets
// and a limit of 12, indexes 0 to 11 get a row.
void SupportDeskPage::addQueueRows(const QList<SupportTicketSummary> &tickets, int limit,
                                   QWidget *parent, const RowFactory &makeRow) {
    QPointer<SupportDeskPage> self(this);
    for (int i = 0; i < tickets.size() && i < limit; ++i) {
        const SupportTicketSummary &t = tickets.at(i);
        // The id is copied for the callback, which runs on a later tap, when the list behind t may
        // be gone.
        const QString id = t.id;
        m_queueRows->addWidget(makeRow(
            t, m_selectedTicketId == t.id,
            [self, id] {
                if (self)
                    self->selectTicket(id);
            },
            parent));
    }
}

bool SupportDeskPage::detailsPlaceholder(bool loading, bool hasValue, bool hasError,
                                         const QString &error, QVBoxLayout *body, QWidget *panel,
                                         const std::function<QWidget *(const QString &)> &failed) {
    // A finished failure wins even over an older value. While a new read is loading the error is
    // passed over, giving the old value if there is one and the spinner if not.
    if (hasError && !loading) {
        body->addWidget(failed(error));
        m_composer->hide();
        return true;
    }
    if (!hasValue) {
        body->addWidget(ui::detailsLoading(panel), 0, Qt::AlignCenter);
        m_composer->hide();
        return true;
    }
    return false;
}

QCoro::Task<> SupportDeskPage::runAction(QCoro::Task<> action) {
    auto task = ui::runTicketAction(this, std::move(action), [this] { _refresh(); });
    co_await std::move(task);
}

QCoro::Task<> SupportDeskPage::sendMessage(QString text, bool internal, QString failurePrefix,
                                           std::function<void(const QString &)> onSent) {
    // The m_sending check drops a second press while the first reply is still on its way.
    if (!m_selectedTicketId || text.isEmpty() || m_sending)
        co_return;
    QPointer<SupportDeskPage> self(this);
    // Copied before the wait, because the user may select another ticket meanwhile; onSent gets
    // the ticket the text really went to.
    const QString id = *m_selectedTicketId;
    m_sending = true;
    syncBusy();
    const auto service = core::ProviderScope::root().read(supportServiceProvider);
    try {
        co_await service->reply(text, id, internal);
        if (self) {
            onSent(id);
            self->_refresh();
        }
    } catch (const std::exception &e) {
        if (self)
            self->snack(failurePrefix + QString::fromUtf8(e.what()));
    }
    // The page may have been destroyed during the wait. If it lives, the flag is cleared after
    // success and reported failure alike, which enables sending again.
    if (!self)
        co_return;
    self->m_sending = false;
    self->syncBusy();
}

QCoro::Task<> SupportDeskPage::_uploadAttachment() {
    if (!m_selectedTicketId || m_uploading)
        co_return;
    // Fixes the target at the start, so the file goes to this ticket even if the selection
    // changes.
    const QString id = *m_selectedTicketId;
    auto task = ui::uploadAttachment(
        this, id,
        [this](bool uploading) {
            m_uploading = uploading;
            syncBusy();
        },
        [this] { _refresh(); });
    co_await std::move(task);
}

} // namespace kelmar::support
