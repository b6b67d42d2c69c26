// The small pieces the finance screens are built from.
#pragma once

#include "features/finance/models/finance_models.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QPushButton;
class QTabWidget;

namespace kelmar::core {
class RealtimeChannel;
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

QLabel *textLabel(const QString &text, const QString &name, int pointSize = 0, bool bold = false);
QPushButton *actionButton(const QString &text, const QString &name);
// `content` on the page kit's card surface.
QWidget *surface(QWidget *content);
QWidget *scrolling(QWidget *content);
// A null page keeps the tab it stands for.
void replaceTabs(QTabWidget *tabs, const QList<QWidget *> &pages);
QWidget *emptyState(const QString &title, const QString &message);

struct MetricCardData {
    QString title;
    QString value;
    QString subtitle;
    QStringList lines; // the analytics block, one line each (blank lines skipped)
};
QWidget *metricCard(const MetricCardData &data);

// A payment in a list: the member, the method and invoice, the gross amount in `currency`.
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
};
TimerBanner invoiceTimerBanner(const FinanceInvoiceModel &invoice, const QDateTime &now);

// The banner, renewed every second from the platform clock while shown.
QWidget *invoiceStatusPanel(const FinanceInvoiceModel &invoice);

} // namespace kelmar::finance::finance_widgets
