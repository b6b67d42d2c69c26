// The receipt of an approved payment as a one-page A4 PDF: drawn, saved where the member chooses
// and opened with the system's viewer.
#pragma once

#include "features/finance/models/finance_models.h"

#include <QByteArray>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace kelmar::finance {

class FinanceReceiptService {
public:
    static QByteArray buildReceiptPdf(const FinanceAccessContext &context,
                                      const FinanceInvoiceModel &invoice,
                                      const FinancePaymentModel &payment,
                                      const FinanceReceiptModel &receipt);
    // The saved path, or none when the member cancelled the save dialog. Throws on a failed
    // write.
    QCoro::Task<std::optional<QString>> saveReceiptPdf(FinanceAccessContext context,
                                                       FinanceInvoiceModel invoice,
                                                       FinancePaymentModel payment,
                                                       FinanceReceiptModel receipt) const;
    // Finds the receipt's invoice and payment in `data` (substitutes when they are not loaded)
    // and saves it; a failure ends in the red snack bar on `context`.
    QCoro::Task<> saveReceipt(QWidget *context, FinanceReceiptModel receipt,
                              MemberFinanceDashboardData data) const;

    static QString suggestedFileName(const QString &receiptNumber);
    // "$-1,234.50": the symbol, then the sign.
    static QString _money(const QString &currency, qint64 cents);
    // The receipt's own symbols: "CHF " spaced, an unknown code upper-cased and spaced.
    static QString _currencySymbol(const QString &code);
    static QString _invoiceKindLabel(const QString &kind);
    static QString _paymentMethodLabel(const QString &method);
    // The faces the receipt is drawn in, first choice first (loaded on first use).
    static QStringList fontFamilies();
    static QString _timeText(const QDateTime &time);
    static FinanceInvoiceModel substituteInvoice(const FinanceAccessContext &context,
                                                 const FinanceReceiptModel &receipt);
    static FinancePaymentModel substitutePayment(const FinanceAccessContext &context,
                                                 const FinanceReceiptModel &receipt);
};

} // namespace kelmar::finance
