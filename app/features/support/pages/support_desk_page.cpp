#include "features/support/pages/support_desk_page.h"

#include "features/support/widgets/support_desk.h"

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

void SupportDeskPage::snack(const QString &text) {
    ui::snack(this, text);
}

void SupportDeskPage::addQueueRows(const QList<SupportTicketSummary> &tickets, int limit,
                                   QWidget *parent, const RowFactory &makeRow) {
    QPointer<SupportDeskPage> self(this);
    for (int i = 0; i < tickets.size() && i < limit; ++i) {
        const SupportTicketSummary &t = tickets.at(i);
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

QCoro::Task<> SupportDeskPage::_uploadAttachment() {
    if (!m_selectedTicketId || m_uploading)
        co_return;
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
