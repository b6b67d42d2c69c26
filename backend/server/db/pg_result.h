// A result of one statement, copied out of libpq as text values.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <optional>
#include <stdexcept>

namespace kelmar::backend {

// A database error with the fields the REST layer turns into its JSON error body.
struct PgError {
    QString sqlState; // e.g. 23505
    QString message;
    QString detail;
    QString hint;
    QString constraint;
};

// Whether a failed statement says that the database cannot be reached now: a lost or refused
// connection, too many connections or too little memory, a shutdown under way. The same request
// may pass later.
inline bool databaseUnavailable(const PgError &e) {
    const QString cls = e.sqlState.left(2);
    if (cls == QLatin1String("08"))
        return true;
    if (cls == QLatin1String("53"))
        return e.sqlState != QLatin1String("53100");
    return e.sqlState == QLatin1String("57P01") || e.sqlState == QLatin1String("57P02") ||
           e.sqlState == QLatin1String("57P03");
}

inline constexpr char kDatabaseUnavailableText[] =
    "The database is unavailable right now. Please try again shortly.";
inline constexpr char kStorageFullText[] = "The server's storage is full. Nothing was saved.";

// What every route answers a failed statement with, each in its own error shape, when the fault
// is the database's rather than the request's: 503 while it cannot be reached (clients may send
// the request again), 507 when its disk had no room (its message names the relation's file,
// which is the server's own business). Nothing for any other failure.
struct DatabaseFault {
    int status;
    QString text;
};
inline std::optional<DatabaseFault> databaseFault(const PgError &e) {
    if (databaseUnavailable(e))
        return DatabaseFault{503, QString::fromLatin1(kDatabaseUnavailableText)};
    if (e.sqlState == QLatin1String("53100"))
        return DatabaseFault{507, QString::fromLatin1(kStorageFullText)};
    return std::nullopt;
}

class PgException : public std::runtime_error {
public:
    explicit PgException(PgError e)
        : std::runtime_error(e.message.toStdString())
        , error(std::move(e)) {}
    PgError error;
};

struct PgResult {
    QList<QByteArray> columns;
    QList<unsigned> types;               // column type oids
    QVector<QVector<QByteArray>> values; // rows of text values
    QVector<QVector<bool>> nulls;
    qint64 affected = 0; // rows touched by INSERT/UPDATE/DELETE
    std::optional<PgError> error;

    bool ok() const { return !error.has_value(); }
    int rowCount() const { return int(values.size()); }
    bool isNull(int row, int col) const { return nulls[row][col]; }
    QByteArray value(int row, int col) const { return values[row][col]; }
    QString text(int row, int col) const { return QString::fromUtf8(values[row][col]); }
    int column(const QByteArray &name) const { return int(columns.indexOf(name)); }
    QByteArray value(int row, const QByteArray &name) const { return values[row][column(name)]; }
    // Throws PgException when the statement failed.
    const PgResult &check() const {
        if (error)
            throw PgException(*error);
        return *this;
    }
};

// A bound statement parameter: text or SQL NULL.
struct PgParam {
    PgParam() = default;
    PgParam(const QByteArray &v)
        : value(v)
        , null(false) {}
    PgParam(const QString &v)
        : value(v.toUtf8())
        , null(v.isNull()) {}
    PgParam(const char *v)
        : value(v)
        , null(v == nullptr) {}
    PgParam(qint64 v)
        : value(QByteArray::number(v))
        , null(false) {}
    PgParam(int v)
        : value(QByteArray::number(v))
        , null(false) {}
    PgParam(bool v)
        : value(v ? "true" : "false")
        , null(false) {}
    static PgParam nullValue() { return {}; }
    QByteArray value;
    bool null = true;
};

} // namespace kelmar::backend
