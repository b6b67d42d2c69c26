// The frame both help-desk pages share: the first-load bar and the pull area, the metrics grid,
// the queue and conversation panes side by side, the selectable queue row, the composer's
// attach button and fields, and the upload and action flows that end in a re-read. Each page
// keeps its own texts, providers and object names and hands them in.
#pragma once

#include "core/providers/async_value.h"
#include "core/providers/subscription.h"
#include "core/widgets/ratio_grid.h"
#include "features/support/models/support_models.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::support::ui {

struct DeskFrame {
    QWidget *loading = nullptr;
    PullToRefresh *pull = nullptr;
    QWidget *body = nullptr;
    QVBoxLayout *content = nullptr;
};
// Adds to `column` the first-load bar and the pull area (which calls `refresh` while `page`
// lives), and gives the pull area an empty body column to fill.
DeskFrame deskFrame(QWidget *page, QVBoxLayout *column, std::function<void()> refresh);
// A grid for the counters, added to `content`.
core::RatioGrid *metricsGrid(QWidget *body, QVBoxLayout *content);
// The row that holds the queue and the conversation; the caller adds its widget to the content.
QBoxLayout *splitRow(QWidget *body);

// Shows the first-load bar, the list's error with Retry in place of the pull area, or the pull
// area; true when there is a list to show.
bool syncLoadState(QWidget *page, QWidget *loading, PullToRefresh *pull, QWidget *&error,
                   bool loadingNow, bool hasValue, bool hasError, const QString &errorText,
                   std::function<void()> retry);
template<class T>
bool syncLoadState(QWidget *page, QWidget *loading, PullToRefresh *pull, QWidget *&error,
                   const core::AsyncValue<T> &state, std::function<void()> retry) {
    return syncLoadState(page, loading, pull, error, state.isLoading(), state.hasValue(),
                         state.hasError(), state.error(), std::move(retry));
}

struct Metric {
    QString label;
    QString value;
    QString icon;
    QColor color;
};
// Replaces the counters in `grid` by `metrics`, `columns` a row, each tile `ratio` times as wide
// as it is tall.
void fillMetrics(core::RatioGrid *grid, const QList<Metric> &metrics, int columns, qreal ratio);

// A queue row: rounded, tinted by `highlightAlpha` of the primary colour while selected, and
// calling `onTap` when pressed; the subclass fills `row()`.
class SelectableTicketRow : public QFrame {
public:
    SelectableTicketRow(const QString &objectName, const SupportTicketSummary &ticket,
                        bool selected, float highlightAlpha, std::function<void()> onTap,
                        QWidget *parent);

protected:
    QHBoxLayout *row() const { return m_row; }
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    QHBoxLayout *m_row = nullptr;
};

// Watches the selected ticket's details, calling `onChange` on each change; nothing is
// watched while no ticket is selected.
void watchDetails(core::Subscription &subscription, const std::optional<QString> &ticketId,
                  QObject *owner, std::function<void()> onChange);
// The spinner shown while a ticket's details load.
QWidget *detailsLoading(QWidget *parent);
// A frameless scroll area around a column; `items` receives the column's layout.
QWidget *scrollColumn(QWidget *parent, QVBoxLayout *&items);
// One entry of a ticket's timeline.
QWidget *eventRow(const SupportEvent &event, QWidget *parent);

QToolButton *attachButton(QWidget *parent, std::function<void()> onClick);
// A text field `minLines` to `maxLines` high.
QPlainTextEdit *composerField(const QString &objectName, int minLines, int maxLines,
                              QWidget *parent);

void snack(QWidget *page, const QString &text);

// Picks a file and stores it on `ticketId`; `setUploading` frames the upload, then the page
// re-reads or says why it failed. Nothing runs on a page that is gone.
QCoro::Task<> uploadAttachment(QPointer<QWidget> page, QString ticketId,
                               std::function<void(bool)> setUploading,
                               std::function<void()> refresh);
// Awaits a service call, then re-reads, or says "Unable to update ticket: " and why.
QCoro::Task<> runTicketAction(QPointer<QWidget> page, QCoro::Task<> action,
                              std::function<void()> refresh);

} // namespace kelmar::support::ui
