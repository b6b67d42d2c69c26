// The state behind the financial reports views: the report bundle of the association, whether it
// is loading, the last error and the CSV exports. Until the reports feature is built it holds no
// bundle, so nothing can be exported. Its operations are virtual so that the views can be driven
// by a double.
#pragma once

#include "features/financial_reports/models/financial_report_export_kind.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::financial_reports {

class FinancialReportsController : public QObject {
    Q_OBJECT
public:
    explicit FinancialReportsController(QObject *parent = nullptr)
        : QObject(parent) {}

    const std::optional<FinancialReportsBundle> &bundle() const { return m_bundle; }
    bool isLoading() const { return m_isLoading; }
    const QString &error() const { return m_error; }

    // Shows the signed-in user's cached bundle, then reloads it.
    virtual QCoro::Task<> bootstrap() { co_return; }
    // The saved file's path; none when cancelled, not permitted or failed (see error()).
    virtual QCoro::Task<std::optional<QString>> exportReport(FinancialReportExportKind kind) {
        Q_UNUSED(kind);
        co_return std::nullopt;
    }

signals:
    void changed();

protected:
    void setState(std::optional<FinancialReportsBundle> bundle, bool loading, QString error) {
        m_bundle = bundle;
        m_isLoading = loading;
        m_error = std::move(error);
        emit changed();
    }

private:
    std::optional<FinancialReportsBundle> m_bundle;
    bool m_isLoading = false;
    QString m_error;
};

} // namespace kelmar::financial_reports
