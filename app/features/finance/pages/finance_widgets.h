// The small pieces the finance screens are built from.
#pragma once

#include "features/finance/models/finance_models.h"
#include "features/finance/services/finance_service.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;

namespace kelmar {
class MeetingsShell;
}
namespace kelmar::core {
class RealtimeChannel;
}

namespace kelmar::finance {
struct FinancePageFrame;
}

namespace kelmar::finance::finance_widgets {

struct ChannelWatch {
    QString name;
    QString table;
    QString filter; // "column=eq.value"
};
// Opens one channel per item on every change event of its public table; each change calls
// `onChange`. Nothing without a backend client.
QList<core::RealtimeChannel *> openChannels(const QList<ChannelWatch> &watches, QObject *owner,
                                            std::function<void()> onChange);
void closeChannels(QList<core::RealtimeChannel *> &channels);

// The frame of a finance page: `shell` filling `page`, around the loading state, the message
// panel and `tabs`; both timers run `reloadSilently` (the page starts the periodic one).
FinancePageFrame buildFinancePageFrame(QWidget *page, MeetingsShell *shell, QTabWidget *tabs,
                                       std::function<void()> reloadSilently);

// A finance page's first load, after the page showed what it keeps of the signed-in user
// (`shownFromCache` when it did). Once the caller's context is read, `adopt` shows what the page
// keeps for it (true when it did), a manager's run of the finance automation comes next (so that
// its changes reach the load, not the channels; on a page meant for managers, `managerExpected`,
// it goes along with the session's first read of the caller instead), `subscribe` opens the
// page's channels and `load` runs, quietly over a shown copy; when the context cannot be read
// the load runs in full. The periodic reload starts in the end. Nothing runs once `page` is gone.
struct FinancePageStart {
    bool managerExpected = false;
    std::function<bool(const FinanceAccessContext &context)> adopt;
    std::function<void(const FinanceAccessContext &context)> subscribe;
    std::function<QCoro::Task<>(bool silent)> load;
};
QCoro::Task<> startFinancePage(QObject *page, FinanceService service, QTimer *refresh,
                               bool shownFromCache, FinancePageStart steps);

QLabel *textLabel(const QString &text, const QString &name, int pointSize = 0, bool bold = false);
QPushButton *actionButton(const QString &text, const QString &name);
// `content` on the page kit's card surface.
QWidget *surface(QWidget *content);
// A null page keeps the tab it stands for.
void replaceTabs(QTabWidget *tabs, const QList<QWidget *> &pages);

// The pages of a tab widget, built when needed: `rebuild` builds the selected tab's first screen
// at once, and the rest of that page and the other tabs just after the next frame has been drawn
// (or after a short while when none is), so that a page's first frame waits for what it shows
// only; a tab selected before that is built whole as it is selected. `build(i, firstScreen)` gives
// the page of tab i, its first screen only or whole (none keeps the tab as it is); `built(i)`,
// when given, runs once that page is in place; `finish(i, page)`, when given, completes a page
// built as its first screen.
class LazyTabs final : public QObject {
public:
    LazyTabs(QTabWidget *tabs, std::function<QWidget *(int, bool)> build,
             std::function<void(int)> built = {}, std::function<void(int, QWidget *)> finish = {});
    void rebuild();
    // Drops what is still waiting (the data it would show is gone).
    void cancel();
    // While held, the rest waits even after the frame (a page's load is under way and its answers
    // go first); released, it waits for the next frame again.
    void setHeld(bool held);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTab(int index, bool firstScreen);
    void buildWaiting();

    QTabWidget *m_tabs;
    std::function<QWidget *(int, bool)> m_build;
    std::function<void(int)> m_built;
    std::function<void(int, QWidget *)> m_finish;
    QList<bool> m_stale;
    int m_unfinishedTab = -1;
    QPointer<QWidget> m_unfinished;
    bool m_awaitingFrame = false;
    bool m_held = false;
    bool m_restWaiting = false; // the rest came due while held
    QTimer *m_noFrame;
};

QWidget *emptyState(const QString &title, const QString &message);

// One item of a metric card's analytics block. Chips and person chips standing together share a
// row that scrolls sideways; a wide chip takes the full width; a bar fills to its fraction.
struct FinanceInsight {
    enum Kind { line, chip, wideChip, progress, person };
    FinanceInsight() = default;
    FinanceInsight(Kind kind, QString label, QString value, QColor color, double fraction = 0,
                   QString icon = {})
        : kind(kind)
        , label(std::move(label))
        , value(std::move(value))
        , color(color)
        , fraction(fraction)
        , icon(std::move(icon)) {}
    Kind kind = line;
    QString label;
    QString value; // a line's text; a chip's value; a bar's value text; a person's amount
    QColor color;
    double fraction = 0;
    QString icon; // a line's icon
};

struct MetricCardData {
    QString title;
    QString value;
    QString subtitle;
    QStringList lines; // plain lines of the analytics block (blank lines skipped)
    QList<FinanceInsight> analytics;
};
QWidget *metricCard(const MetricCardData &data);

// The overview's six cards from the manager dashboard, and its method and percent texts.
QList<MetricCardData> financeOverviewCards(const FinanceDashboardData &dashboard);
QString overviewMethodLabel(const QString &method);
QColor overviewMethodColor(const QString &method);
QString overviewPercent(double fraction);
// Cards per row of the overview, and quick actions per row of its health panel, at `width`.
inline int overviewCardColumns(int width) {
    return width >= 1100 ? 3 : width > 700 ? 2 : 1;
}
inline int overviewActionColumns(int width) {
    return width >= 1100 ? 4 : width >= 700 ? 2 : 1;
}

// A bold one-line text on a rounded ground of its colour.
QLabel *tintedPill(const QString &text, const QColor &color, const QString &objectName);
// A payment's state as a tinted pill ("Paid", "Pending", "Rejected").
QLabel *paymentStatusPill(const QString &status, const QString &objectName);
// A payment in a list: the member, the method and invoice, the gross amount in `currency`, and
// its state.
QWidget *paymentRow(const FinancePaymentModel &payment, const QString &currency);

// The proof's dialog (standard from 1100 logical pixels, full page below): an image shown when
// it is one and can be read, else what the file is; "Open full file" opens it externally.
QCoro::Task<> showProofPreview(QWidget *context, PaymentProofPreview preview);
bool proofIsImage(const PaymentProofModel &proof);

// "2d 3h 4m 5s" of a span in seconds (all four parts; a negative span is all zeros).
QString formatDurationParts(qint64 seconds);

// The timing banner of an unpaid invoice at `now`: amber before the late start, red after it.
struct TimerBanner {
    bool late = false;
    QString headline, line, caption;
    QString icon; // the case's icon: timer, schedule, rising trend or warning
};
TimerBanner invoiceTimerBanner(const FinanceInvoiceModel &invoice, const QDateTime &now);

// The banner, renewed every second from the platform clock while shown.
QWidget *invoiceStatusPanel(const FinanceInvoiceModel &invoice);

} // namespace kelmar::finance::finance_widgets
