// The REST query builder. It reads like the calls of the services:
//
//     auto row = co_await backend.from("users").select("id, full_name").eq("id", id).maybeSingle();
//     auto rows = co_await backend.from("meetings").select("*").order("start_at",
//     false).limit(50).execute(); co_await backend.from("users").update({{"last_seen",
//     now}}).eq("id", id).execute();
//
// A builder is a value; the terminal calls (`execute`, `rows`, `response`, `single`,
// `maybeSingle`) copy it into the request, so a temporary builder is safe to await. Filters take
// a column of the table or of an embedded table ("users.role_slug"). Every request sends the
// publishable key, the caller's bearer and `Prefer: timezone=<local IANA zone>`.
#pragma once

#include "core/backend/http_types.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kelmar::core {

class RetryHttpClient;

enum class CountOption { None, Exact, Planned, Estimated };

struct PostgrestResponse {
    QJsonValue data;             // the decoded body; null for an empty body
    std::optional<qint64> count; // from Content-Range when a count was asked for
    int status = 0;
};

// What a builder needs from the backend client.
struct RestEnvironment {
    RetryHttpClient *http = nullptr;
    QUrl baseUrl; // .../rest/v1
    QByteArray apiKey;
    std::function<QCoro::Task<QString>()> bearer; // current access token, else the key
    std::function<QByteArray()> timeZone;         // local IANA zone
};

class PostgrestQuery {
public:
    PostgrestQuery(const RestEnvironment *env, QString table, bool rpc = false);

    // Reads. `columns` uses the REST dialect ("*, plan:plan_id(*)"); whitespace outside quotes is
    // dropped. With `head` only the count is fetched.
    PostgrestQuery &select(const QString &columns = QStringLiteral("*"),
                           CountOption count = CountOption::None, bool head = false);

    // Writes. Without a following `select` they return nothing; with it, the written rows.
    PostgrestQuery &insert(const QJsonValue &values); // an object or an array of objects
    PostgrestQuery &update(const QJsonObject &values);
    PostgrestQuery &upsert(const QJsonValue &values, const QString &onConflict = {},
                           bool ignoreDuplicates = false);
    PostgrestQuery &delete_();

    // Filters. Values: strings, numbers, booleans or null (QVariant()).
    PostgrestQuery &eq(const QString &column, const QVariant &value);
    PostgrestQuery &neq(const QString &column, const QVariant &value);
    PostgrestQuery &gt(const QString &column, const QVariant &value);
    PostgrestQuery &gte(const QString &column, const QVariant &value);
    PostgrestQuery &lt(const QString &column, const QVariant &value);
    PostgrestQuery &lte(const QString &column, const QVariant &value);
    PostgrestQuery &like(const QString &column, const QString &pattern);
    PostgrestQuery &ilike(const QString &column, const QString &pattern);
    // `is.null`, `is.true`, `is.false`.
    PostgrestQuery &is(const QString &column, const QVariant &value);
    PostgrestQuery &isNull(const QString &column) { return is(column, QVariant()); }
    PostgrestQuery &in(const QString &column, const QVariantList &values);
    PostgrestQuery &in(const QString &column, const QStringList &values);
    // Arrays, ranges and JSON: a list gives `{a,b}`, a JSON object its JSON text, a string itself.
    PostgrestQuery &contains(const QString &column, const QVariant &value);
    PostgrestQuery &containedBy(const QString &column, const QVariant &value);
    PostgrestQuery &overlaps(const QString &column, const QVariant &value);
    // `not(column, "eq", value)`, `not(column, "is", null)`, `not(column, "in", "(a,b)")`: the
    // value is written as it stands for `in`, formatted otherwise.
    PostgrestQuery &not_(const QString &column, const QString &op, const QVariant &value);
    // Raw filter list in the REST dialect: "status.eq.active,status.is.null".
    PostgrestQuery &or_(const QString &filters, const QString &referencedTable = {});
    // The raw form: `filter("age", "gte", 18)`.
    PostgrestQuery &filter(const QString &column, const QString &op, const QVariant &value);
    PostgrestQuery &match(const QJsonObject &columnsEqual);

    // Modifiers.
    PostgrestQuery &order(const QString &column, bool ascending = true,
                          std::optional<bool> nullsFirst = std::nullopt,
                          const QString &referencedTable = {});
    PostgrestQuery &limit(int count, const QString &referencedTable = {});
    // Rows from..to inclusive.
    PostgrestQuery &range(int from, int to, const QString &referencedTable = {});

    // Terminals.
    // The decoded body (an array for table reads; any JSON for remote procedures).
    QCoro::Task<QJsonValue> execute() const;
    // The rows: the body as an array (an object becomes one row; nothing gives none).
    QCoro::Task<QJsonArray> rows() const;
    // Body, count and status.
    QCoro::Task<PostgrestResponse> response() const;
    // Exactly one row; zero or several throw PostgrestException code PGRST116, status 406.
    QCoro::Task<QJsonObject> single() const;
    // One row or none; several throw PostgrestException code PGRST116, status 406.
    QCoro::Task<std::optional<QJsonObject>> maybeSingle() const;

    // The request this builder would send (for tests and diagnostics).
    HttpRequest buildRequest(bool singleObject = false) const;

    // Formats a filter value of the REST dialect (exposed for tests).
    static QString formatValue(const QVariant &value);
    static QString formatList(const QVariantList &values, QChar open, QChar close);

private:
    enum class Method { Get, Head, Post, Patch, Delete };
    static QCoro::Task<PostgrestResponse> run(PostgrestQuery query, bool singleObject);
    static QCoro::Task<std::optional<QJsonObject>> runOne(PostgrestQuery query, bool required);
    void addParam(const QString &key, const QString &value);
    void appendPrefer(const QString &value);

    const RestEnvironment *m_env;
    QString m_table;
    bool m_rpc;
    Method m_method = Method::Get;
    QList<QPair<QString, QString>> m_params;
    QStringList m_prefer;
    QByteArray m_body;
    bool m_hasBody = false;
    bool m_countRequested = false;
};

// Awaits every read of a batch started together, in order; every one is awaited before the
// first failure is rethrown, so that none is left running behind a failed load.
QCoro::Task<QList<QJsonArray>> awaitEveryRead(std::vector<QCoro::Task<QJsonArray>> reads);

} // namespace kelmar::core
