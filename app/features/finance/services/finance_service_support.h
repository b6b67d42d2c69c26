// What the FinanceService files share: the columns each record is read with, the texts of a
// record that has gone, and one reader or decoder per record, so that every concern reads the
// caller's rows the same way. Internal to the finance services.
#pragma once

#include "features/finance/models/finance_models.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kelmar::core {
class BackendClient;
class BackendException;
} // namespace kelmar::core

namespace kelmar::finance::support {

extern const QString kManagerOnly;
extern const QString kRuleGone;
extern const QString kCampaignGone;
extern const QString kPaymentGone;
extern const QString kMandatoryMarker;
extern const QString kInvoiceColumns;
extern const QString kPaymentColumns;
extern const QString kReceiptColumns;
extern const QString kProjectColumns;

QDateTime now();
// An instant as the backend stores it, never ambiguous whatever zone reads it.
QString instant(const QDateTime &t);
QJsonValue textOrNull(const QString &s);
QString norm(const QJsonValue &v);
bool isUniqueConflict(const core::BackendException &e);
QJsonArray stringsToJson(const QStringList &list);
// The texts under `key` of every row, empty ones left out.
QSet<QString> textsOf(const QJsonArray &rows, const char *key);

// Each row through the record's own decoder.
template<class Model> QList<Model> decodeAll(const QJsonArray &rows) {
    QList<Model> out;
    for (const QJsonValue &r : rows)
        out << Model::fromMap(r.toObject());
    return out;
}

QCoro::Task<QJsonObject> ownedRow(core::BackendClient &db, QString table, QString columns,
                                  QString associationId, QString id, QString goneMessage);

// One invoice of the association, read back as the invoice lists read it.
QCoro::Task<FinanceInvoiceModel> readInvoice(core::BackendClient &db, QString associationId,
                                             QString invoiceId);

// Whether the association has an invoice whose `column` is `id` (its history of a rule or a
// campaign).
QCoro::Task<bool> hasInvoices(core::BackendClient &db, QString associationId, QString column,
                              QString id);
// Which of `paymentIds` have a proof on file.
QCoro::Task<QSet<QString>> paymentsWithProof(core::BackendClient &db, QString associationId,
                                             QStringList paymentIds);

// The grace period and late fee of every dues rule of the association, by rule id.
QCoro::Task<QHash<QString, QJsonObject>> ruleFeeValues(core::BackendClient &db,
                                                       QString associationId);
// Rule values put into an invoice row under the keys the invoice reader looks for first.
QJsonObject withRule(QJsonObject row, const QHash<QString, QJsonObject> &rules);

} // namespace kelmar::finance::support
