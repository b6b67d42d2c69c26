// The small pieces the finance screens are built from.
#pragma once

#include "features/finance/models/finance_models.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace kelmar::finance::finance_widgets {

QLabel *textLabel(const QString &text, const QString &name, int pointSize = 0, bool bold = false);
QPushButton *actionButton(const QString &text, const QString &name);
// `content` on the page kit's card surface.
QWidget *surface(QWidget *content);
QWidget *scrolling(QWidget *content);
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

} // namespace kelmar::finance::finance_widgets
