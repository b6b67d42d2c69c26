// What both help-desk pages are made of: the selected ticket and its details watch, the
// sending and uploading flags, the list's loading, error and pull states, the counters, the
// queue beside the conversation, the composer's attach button and reply field, and the
// attachment upload. Each page builds these with its own texts, providers and object names.
#pragma once

#include "core/providers/async_value.h"
#include "core/providers/subscription.h"
#include "features/support/models/support_models.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QGridLayout;

namespace kelmar::core {
class RatioGrid;
}
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::support {

class SupportDeskPage : public QWidget {
    Q_OBJECT
public:
    std::optional<QString> selectedTicketId() const { return m_selectedTicketId; }
    bool isSending() const { return m_sending; }
    bool isUploading() const { return m_uploading; }

    // Re-reads the page's list and the selected ticket.
    virtual void _refresh() = 0;
    QCoro::Task<> _uploadAttachment();
    virtual void selectTicket(const QString &id) = 0;

protected:
    explicit SupportDeskPage(QWidget *parent = nullptr);

    void resizeEvent(QResizeEvent *event) override;
    virtual void syncLayout() = 0;
    // Shows the sending and uploading flags on the composer.
    virtual void syncBusy() = 0;
    void snack(const QString &text);
    struct PaneSizes {
        int queueWidth;         // side by side
        int splitHeight;        // side by side
        int stackedQueueHeight; // stacked; 0 leaves the queue its own height
        int stackedConversationHeight;
    };
    // Sets the content's margins and stacks the queue over `conversation` when `narrow`, or
    // sets them side by side.
    void arrangePanes(bool narrow, QWidget *conversation, const PaneSizes &sizes);
    // Awaits a service call on the ticket, then re-reads or says why it failed.
    QCoro::Task<> runAction(QCoro::Task<> action);
    // Sends `text` on the selected ticket (an internal note when `internal`) while the page
    // shows it is sending; `onSent` gets the ticket's id before the re-read, and a failure
    // is told after `failurePrefix`.
    QCoro::Task<> sendMessage(QString text, bool internal, QString failurePrefix,
                              std::function<void(const QString &ticketId)> onSent);

    using RowFactory = std::function<QWidget *(const SupportTicketSummary &, bool selected,
                                               std::function<void()> onTap, QWidget *parent)>;
    // Adds up to `limit` tickets to the queue, the selected one marked; a tap selects.
    void addQueueRows(const QList<SupportTicketSummary> &tickets, int limit, QWidget *parent,
                      const RowFactory &makeRow);
    // Puts in `body` what stands in for the selected ticket while it failed (`failed` with the
    // reason) or loads (a spinner), the composer hidden; false when the details can be shown.
    template<class T>
    bool detailsPlaceholder(const core::AsyncValue<T> &state, QVBoxLayout *body, QWidget *panel,
                            const std::function<QWidget *(const QString &)> &failed) {
        return detailsPlaceholder(state.isLoading(), state.hasValue(), state.hasError(),
                                  state.error(), body, panel, failed);
    }
    bool detailsPlaceholder(bool loading, bool hasValue, bool hasError, const QString &error,
                            QVBoxLayout *body, QWidget *panel,
                            const std::function<QWidget *(const QString &)> &failed);

    std::optional<QString> m_selectedTicketId;
    bool m_sending = false;
    bool m_uploading = false;

    core::Subscription m_tickets;
    core::Subscription m_details;

    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    PullToRefresh *m_pull = nullptr;
    QVBoxLayout *m_content = nullptr;
    core::RatioGrid *m_metrics = nullptr;
    QBoxLayout *m_split = nullptr;
    QWidget *m_queue = nullptr;
    QVBoxLayout *m_queueRows = nullptr;
    QWidget *m_composer = nullptr;
    QToolButton *m_attach = nullptr;
    QPlainTextEdit *m_reply = nullptr;
};

} // namespace kelmar::support
