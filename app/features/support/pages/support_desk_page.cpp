#include "features/support/pages/support_desk_page.h"

#include "features/support/widgets/support_desk.h"

#include <QResizeEvent>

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
