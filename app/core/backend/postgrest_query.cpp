/*
 * Builds a REST query step by step and runs it as a coroutine. The chained calls only record a
 * method, parameters, preferences and a body; buildRequest turns these into one HttpRequest, and
 * run adds the bearer, sends it and decodes the answer or throws PostgrestException. The reading
 * methods differ in how they shape that result. They work on a copy of the query, but the
 * RestEnvironment behind it is shared by pointer and must outlive each running call.
 */
#include "core/backend/postgrest_query.h"

#include "core/backend/backend_exception.h"
#include "core/backend/retry_http_client.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace kelmar::core {

namespace {

const QString kSingleMessage =
    QStringLiteral("JSON object requested, multiple (or no) rows returned");

// Columns of `select=` lose their whitespace, except inside double quotes.
QString cleanColumns(const QString &columns) {
    QString out;
    bool quoted = false;
    // A quote flips the state and is kept itself, so `id, "full name"` becomes `id,"full name"`.
    for (const QChar c : columns) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c.isSpace() && !quoted)
            continue;
        out += c;
    }
    return out;
}

// Query values keep the characters of the REST dialect readable and encode everything else.
QByteArray encodeQueryPart(const QString &s) {
    // A `+` in a time offset or an `&` in a value is encoded, so that it cannot read as a space or
    // as the start of another parameter.
    return QUrl::toPercentEncoding(s, ",.:()*!");
}

// Quotes a list element only where its text would break the list. An empty string needs quotes
// too, or it would leave nothing between two commas.
QString quoteIfNeeded(const QString &s, const QString &reserved) {
    bool needs = s.isEmpty();
    for (const QChar c : s) {
        if (reserved.contains(c) || c.isSpace() || c == QLatin1Char('"') ||
            c == QLatin1Char('\\')) {
            needs = true;
            break;
        }
    }
    if (!needs)
        return s;
    QString e = s;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
    // added for the quotes would be doubled as well. `a"b` ends as `"a\"b"`.
    e.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    e.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + e + QLatin1Char('"');
}

// Callers check isList first, because a value that is no list would come back as an empty one.
QVariantList toList(const QVariant &value) {
    if (value.typeId() == QMetaType::QStringList) {
        QVariantList l;
        for (const QString &s : value.toStringList())
            l << s;
        return l;
    }
    if (value.typeId() == QMetaType::QJsonArray)
        return value.toJsonArray().toVariantList();
    return value.toList();
}

bool isList(const QVariant &value) {
    const int t = value.typeId();
    return t == QMetaType::QVariantList || t == QMetaType::QStringList ||
           t == QMetaType::QJsonArray;
}

bool isJsonObject(const QVariant &value) {
    const int t = value.typeId();
    return t == QMetaType::QVariantMap || t == QMetaType::QJsonObject ||
           t == QMetaType::QVariantHash;
}

QString jsonText(const QVariant &value) {
    const QJsonValue v = QJsonValue::fromVariant(value);
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return PostgrestQuery::formatValue(value);
}

// Builds the exception for a non-success answer. A JSON object supplies the message from
// `message`, then `error`, then the whole body, so the message is empty only when all of these
// are.
PostgrestException errorFrom(const HttpResponse &r) {
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        QString message = o.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = o.value(QStringLiteral("error")).toString();
        if (message.isEmpty())
            message = QString::fromUtf8(r.body);
        const QJsonValue code = o.value(QStringLiteral("code"));
        // The code may arrive as a string or a number; both end as text, and any other type gives
        // an empty code.
        const QString codeText = code.isString()   ? code.toString()
                                 : code.isDouble() ? QString::number(code.toInteger())
                                                   : QString();
        const QJsonValue hint = o.value(QStringLiteral("hint"));
        return PostgrestException(message, r.status, codeText, o.value(QStringLiteral("details")),
                                  hint.isString() ? hint.toString() : QString());
    }
    // With no JSON object to read, the HTTP status stands in for the code: an empty 503 answer
    // gives the reason phrase as message and "503" as code.
    const QString text =
        r.body.isEmpty() ? QString::fromUtf8(r.reasonPhrase) : QString::fromUtf8(r.body);
    return PostgrestException(text, r.status, QString::number(r.status));
}

// Reads the total after the slash of a Content-Range: `0-24/3573` gives 3573. A total of `*`, or a
// missing header, gives none rather than zero.
std::optional<qint64> parseCount(const QByteArray &contentRange) {
    const int slash = contentRange.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 n = contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

} // namespace

PostgrestQuery::PostgrestQuery(const RestEnvironment *env, QString table, bool rpc)
    : m_env(env)
    , m_table(std::move(table))
    , m_rpc(rpc) {
    // A procedure starts as POST, so select() neither turns it into a HEAD request nor asks it for
    // `return=representation`.
    if (rpc)
        m_method = Method::Post;
}

void PostgrestQuery::addParam(const QString &key, const QString &value) {
    m_params.append({key, value});
}

void PostgrestQuery::appendPrefer(const QString &value) {
    const QString key = value.section(QLatin1Char('='), 0, 0);
    // One value is kept per preference name, the latest. That is how select() after insert() turns
    // `return=minimal` into `return=representation`.
    m_prefer.removeIf([&](const QString &p) { return p.section(QLatin1Char('='), 0, 0) == key; });
    m_prefer << value;
}

PostgrestQuery &PostgrestQuery::select(const QString &columns, CountOption count, bool head) {
    // A repeated select() replaces the column list instead of adding a second one.
    m_params.removeIf([](const auto &p) { return p.first == QLatin1String("select"); });
    addParam(QStringLiteral("select"),
             cleanColumns(columns.isEmpty() ? QStringLiteral("*") : columns));
    // Order matters here: on a write, select() asks for the written rows back, so it has to follow
    // insert(), update() or delete_(). Called before them, it sees a GET, and the write then sets
    // `return=minimal`. `head` has an effect on reads only.
    if (m_method == Method::Get || m_method == Method::Head) {
        if (head)
            m_method = Method::Head;
    } else if (!m_rpc) {
        appendPrefer(QStringLiteral("return=representation"));
    }
    switch (count) {
    case CountOption::None:
        break;
    case CountOption::Exact:
        appendPrefer(QStringLiteral("count=exact"));
        break;
    case CountOption::Planned:
        appendPrefer(QStringLiteral("count=planned"));
        break;
    case CountOption::Estimated:
        appendPrefer(QStringLiteral("count=estimated"));
        break;
    }
    // Tells run() whether to look for a total in the answer's headers.
    m_countRequested = count != CountOption::None;
    return *this;
}

PostgrestQuery &PostgrestQuery::insert(const QJsonValue &values) {
    // An array inserts several rows in one request. Anything else is sent as an object, so a value
    // that is neither becomes `{}`.
    m_method = Method::Post;
    m_body = values.isArray() ? QJsonDocument(values.toArray()).toJson(QJsonDocument::Compact)
                              : QJsonDocument(values.toObject()).toJson(QJsonDocument::Compact);
    m_hasBody = true;
    if (!m_rpc)
        appendPrefer(QStringLiteral("return=minimal"));
    return *this;
}

// The new values travel in the body; which rows change depends on the filters chained to the
// query.
PostgrestQuery &PostgrestQuery::update(const QJsonObject &values) {
    m_method = Method::Patch;
    m_body = QJsonDocument(values).toJson(QJsonDocument::Compact);
    m_hasBody = true;
    appendPrefer(QStringLiteral("return=minimal"));
    return *this;
}

PostgrestQuery &PostgrestQuery::upsert(const QJsonValue &values, const QString &onConflict,
                                       bool ignoreDuplicates) {
    // An upsert is an insert with a conflict rule, so the method, body and `return=minimal` come
    // from insert(). Without `onConflict` the choice of the conflicting key is left to the
    // service.
    insert(values);
    appendPrefer(ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                  : QStringLiteral("resolution=merge-duplicates"));
    if (!onConflict.isEmpty())
        addParam(QStringLiteral("on_conflict"), cleanColumns(onConflict));
    return *this;
}

// Sends no body. The chained filters alone narrow the rows, so a query without one addresses the
// whole table.
PostgrestQuery &PostgrestQuery::delete_() {
    m_method = Method::Delete;
    appendPrefer(QStringLiteral("return=minimal"));
    return *this;
}

QString PostgrestQuery::formatValue(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Whole numbers are printed through an integer, as the general format may choose an
        // exponent: 1200000.0 gives `1200000`, 2.5 stays `2.5`. The finite and size checks run
        // first, because casting a NaN or a value beyond qint64 is undefined.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDateTime:
        // A local date-time prints without an offset and a UTC one with `Z`; buildRequest sends
        // the time zone along for the former.
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QJsonValue:
        // Unwrapped and formatted again, so a JSON null ends as `null` and a JSON string as its
        // bare text.
        return formatValue(value.toJsonValue().toVariant());
    default:
        if (isList(value))
            return formatList(toList(value), QLatin1Char('('), QLatin1Char(')'));
        if (isJsonObject(value))
            return jsonText(value);
        return value.toString();
    }
}

// Joins values into a list between the given brackets: the strings `a,b` and `c` give `("a,b",c)`
// with parentheses. An empty list gives just the brackets.
QString PostgrestQuery::formatList(const QVariantList &values, QChar open, QChar close) {
    // Inside `in.(...)` commas and parentheses end a value; inside `{...}` commas and braces.
    const QString reserved =
        open == QLatin1Char('{') ? QStringLiteral(",{}") : QStringLiteral(",()");
    QStringList parts;
    for (const QVariant &v : values) {
        // Quoting is for strings; numbers, booleans and nulls are written bare.
        if (v.typeId() == QMetaType::QString)
            parts << quoteIfNeeded(v.toString(), reserved);
        else
            parts << formatValue(v);
    }
    return open + parts.join(QLatin1Char(',')) + close;
}

// Each call adds a parameter and replaces none, so a gte() and an lt() on one column both apply
// and form a window. The value is not quoted: outside a list, a comma is part of the text.
PostgrestQuery &PostgrestQuery::filter(const QString &column, const QString &op,
                                       const QVariant &value) {
    addParam(column, op + QLatin1Char('.') + formatValue(value));
    return *this;
}

PostgrestQuery &PostgrestQuery::eq(const QString &c, const QVariant &v) {
    return filter(c, QStringLiteral("eq"), v);
}
PostgrestQuery &PostgrestQuery::neq(const QString &c, const QVariant &v) {
    return filter(c, QStringLiteral("neq"), v);
}
PostgrestQuery &PostgrestQuery::gt(const QString &c, const QVariant &v) {
    return filter(c, QStringLiteral("gt"), v);
}
PostgrestQuery &PostgrestQuery::gte(const QString &c, const QVariant &v) {
    return filter(c, QStringLiteral("gte"), v);
}
PostgrestQuery &PostgrestQuery::lt(const QString &c, const QVariant &v) {
    return filter(c, QStringLiteral("lt"), v);
}
PostgrestQuery &PostgrestQuery::lte(const QString &c, const QVariant &v) {
    return filter(c, QStringLiteral("lte"), v);
}

// The pattern goes out as given, so wildcards and their escaping are up to the caller.
PostgrestQuery &PostgrestQuery::like(const QString &column, const QString &pattern) {
    addParam(column, QStringLiteral("like.") + pattern);
    return *this;
}

PostgrestQuery &PostgrestQuery::ilike(const QString &column, const QString &pattern) {
    addParam(column, QStringLiteral("ilike.") + pattern);
    return *this;
}

// An invalid variant gives `is.null`, a boolean `is.true` or `is.false`.
PostgrestQuery &PostgrestQuery::is(const QString &column, const QVariant &value) {
    return filter(column, QStringLiteral("is"), value);
}

PostgrestQuery &PostgrestQuery::in(const QString &column, const QVariantList &values) {
    addParam(column,
             QStringLiteral("in.") + formatList(values, QLatin1Char('('), QLatin1Char(')')));
    return *this;
}

PostgrestQuery &PostgrestQuery::in(const QString &column, const QStringList &values) {
    QVariantList l;
    for (const QString &s : values)
        l << s;
    return in(column, l);
}

// Chooses the operand form for the containment operators: a list becomes an array literal such as
// `{a,b}`, an object becomes compact JSON, and anything else, such as a range written as `[1,5)`,
// stays text.
static QString setOrText(const QVariant &value) {
    if (isList(value))
        return PostgrestQuery::formatList(toList(value), QLatin1Char('{'), QLatin1Char('}'));
    if (isJsonObject(value))
        return jsonText(value);
    return PostgrestQuery::formatValue(value);
}

PostgrestQuery &PostgrestQuery::contains(const QString &column, const QVariant &value) {
    addParam(column, QStringLiteral("cs.") + setOrText(value));
    return *this;
}

PostgrestQuery &PostgrestQuery::containedBy(const QString &column, const QVariant &value) {
    addParam(column, QStringLiteral("cd.") + setOrText(value));
    return *this;
}

PostgrestQuery &PostgrestQuery::overlaps(const QString &column, const QVariant &value) {
    addParam(column, QStringLiteral("ov.") + setOrText(value));
    return *this;
}

PostgrestQuery &PostgrestQuery::not_(const QString &column, const QString &op,
                                     const QVariant &value) {
    // The operand has to match the form the operator takes without `not`. For `in`, a string is
    // taken as a finished list, parentheses included, while a real list is formatted here: 1 and 2
    // give `not.in.(1,2)`. The containment operators need braces, hence setOrText.
    const QString v =
        (op == QLatin1String("in") && value.typeId() == QMetaType::QString) ? value.toString()
        : (op == QLatin1String("cs") || op == QLatin1String("cd") || op == QLatin1String("ov"))
            ? setOrText(value)
            : formatValue(value);
    addParam(column, QStringLiteral("not.") + op + QLatin1Char('.') + v);
    return *this;
}

// The filters are already in REST syntax and are only wrapped: `a.eq.1,b.eq.2` becomes
// `or=(a.eq.1,b.eq.2)`. Values with commas or parentheses must be quoted by the caller. A
// referenced table moves the condition to its embedded rows.
PostgrestQuery &PostgrestQuery::or_(const QString &filters, const QString &referencedTable) {
    const QString key =
        referencedTable.isEmpty() ? QStringLiteral("or") : referencedTable + QStringLiteral(".or");
    addParam(key, QLatin1Char('(') + filters + QLatin1Char(')'));
    return *this;
}

// Adds one equality per key, and all of them must hold. An empty object adds no filter at all,
// which matters before an update or a delete.
PostgrestQuery &PostgrestQuery::match(const QJsonObject &columnsEqual) {
    for (auto it = columnsEqual.begin(); it != columnsEqual.end(); ++it)
        eq(it.key(), it.value().toVariant());
    return *this;
}

PostgrestQuery &PostgrestQuery::order(const QString &column, bool ascending,
                                      std::optional<bool> nullsFirst,
                                      const QString &referencedTable) {
    const QString key = referencedTable.isEmpty() ? QStringLiteral("order")
                                                  : referencedTable + QStringLiteral(".order");
    QString term = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    // Left unset, the place of nulls is the service's default for that direction.
    if (nullsFirst)
        term += *nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
    // A further order() for the same table extends the first as a lower-ranking term: `a`
    // ascending, then `b` descending, gives `a.asc,b.desc`.
    for (auto &p : m_params) {
        if (p.first == key) {
            p.second += QLatin1Char(',') + term;
            return *this;
        }
    }
    addParam(key, term);
    return *this;
}

namespace {

// An ordered table read always ends its order (and each embedded table's) with the row's unique
// key, `id` ascending unless the order names it already, so rows that tie on the asked columns
// keep one order from read to read and a range never skips or repeats one. Every table the
// client orders has an `id`; remote procedures keep their order as asked.
const QString kTieBreaker = QStringLiteral("id");

// `order` ended by `key` ascending unless one of its terms is already on `key`.
QString withTieBreaker(const QString &order, const QString &key) {
    // Only the column before the first dot is compared: `id.desc,name.asc` is returned unchanged,
    // while `name.asc` becomes `name.asc,id.asc`.
    for (const QString &term : order.split(QLatin1Char(','))) {
        if (term.section(QLatin1Char('.'), 0, 0) == key)
            return order;
    }
    return order + QLatin1Char(',') + key + QStringLiteral(".asc");
}

bool isOrderKey(const QString &key) {
    return key == QLatin1String("order") || key.endsWith(QLatin1String(".order"));
}

} // namespace

PostgrestQuery &PostgrestQuery::limit(int count, const QString &referencedTable) {
    const QString key = referencedTable.isEmpty() ? QStringLiteral("limit")
                                                  : referencedTable + QStringLiteral(".limit");
    // The last limit wins. It shares its key with range(), so a limit() after a range() keeps the
    // offset and changes only the row count.
    m_params.removeIf([&](const auto &p) { return p.first == key; });
    addParam(key, QString::number(count));
    return *this;
}

PostgrestQuery &PostgrestQuery::range(int from, int to, const QString &referencedTable) {
    const QString prefix =
        referencedTable.isEmpty() ? QString() : referencedTable + QLatin1Char('.');
    const QString offsetKey = prefix + QStringLiteral("offset");
    const QString limitKey = prefix + QStringLiteral("limit");
    m_params.removeIf([&](const auto &p) { return p.first == offsetKey || p.first == limitKey; });
    addParam(offsetKey, QString::number(from));
    // Both ends are inclusive: 0 to 24 asks for 25 rows from offset 0. An end before the start,
    // such as 5 to 3, would give -1 and is held at 0.
    addParam(limitKey, QString::number(std::max(0, to - from + 1)));
    return *this;
}

// Turns the recorded state into a request without changing the query. The Authorization header is
// left to run(), because fetching the bearer has to be awaited.
HttpRequest PostgrestQuery::buildRequest(bool singleObject) const {
    HttpRequest r;
    switch (m_method) {
    case Method::Get:
        r.method = "GET";
        break;
    case Method::Head:
        r.method = "HEAD";
        break;
    case Method::Post:
        r.method = "POST";
        break;
    case Method::Patch:
        r.method = "PATCH";
        break;
    case Method::Delete:
        r.method = "DELETE";
        break;
    }
    QUrl url = m_env->baseUrl;
    QString path = url.path();
    // Trailing slashes of the base path are dropped, so that joining the table name never yields a
    // double slash.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path += m_rpc ? QStringLiteral("/rpc/") + m_table : QLatin1Char('/') + m_table;
    url.setPath(path);
    QByteArray query;
    for (const auto &p : m_params) {
        if (!query.isEmpty())
            query += '&';
        // The tie-breaker is added here and not in order(), since a later order() call could still
        // append terms, and terms after a unique key no longer decide anything.
        const QString value =
            !m_rpc && isOrderKey(p.first) ? withTieBreaker(p.second, kTieBreaker) : p.second;
        query += encodeQueryPart(p.first) + '=' + encodeQueryPart(value);
    }
    // The query is already percent-encoded and therefore plain ASCII. Tolerant parsing keeps those
    // sequences instead of encoding their `%` a second time.
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(query), QUrl::TolerantMode);
    r.url = url;

    r.setHeader("apikey", m_env->apiKey);
    r.setHeader("Accept", singleObject ? QByteArray("application/vnd.pgrst.object+json")
                                       : QByteArray("application/json"));
    QStringList prefer = m_prefer;
    // The zone is asked for on each build, so a change between two calls takes effect. It tells
    // the service how to read date-times without an offset.
    const QByteArray zone = m_env->timeZone ? m_env->timeZone() : QByteArray();
    if (!zone.isEmpty())
        prefer << QStringLiteral("timezone=") + QString::fromUtf8(zone);
    if (!prefer.isEmpty())
        r.setHeader("Prefer", prefer.join(QLatin1Char(',')).toUtf8());
    // A procedure called without arguments still sends an empty JSON object.
    if (m_hasBody || m_rpc) {
        r.setHeader("Content-Type", "application/json");
        r.body = m_hasBody ? m_body : QByteArray("{}");
    }
    return r;
}

// Takes the query by value, so that the coroutine frame owns it across each suspension, even when
// the builder it came from was a temporary.
QCoro::Task<PostgrestResponse> PostgrestQuery::run(PostgrestQuery query, bool singleObject) {
    HttpRequest request = query.buildRequest(singleObject);
    const QString bearer = co_await query.m_env->bearer();
    request.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    const HttpResponse r = co_await query.m_env->http->send(request);
    if (!r.isSuccess())
        throw errorFrom(r);
    PostgrestResponse out;
    out.status = r.status;
    // A success without a body, as after HEAD or `return=minimal`, gives null here; a garbled body
    // throws NetworkException instead of PostgrestException.
    out.data = jsonAnswer(r);
    if (query.m_countRequested)
        out.count = parseCount(r.header("Content-Range"));
    co_return out;
}

QCoro::Task<QJsonValue> PostgrestQuery::execute() const {
    // The lambda captures nothing and gets the query as a parameter. Parameters are kept in the
    // coroutine frame, while captures would be gone with the lambda object once this statement
    // ends.
    return [](PostgrestQuery q) -> QCoro::Task<QJsonValue> {
        auto runTask = run(std::move(q), false);
        const PostgrestResponse r = co_await runTask;
        co_return r.data;
    }(*this);
}

QCoro::Task<QJsonArray> PostgrestQuery::rows() const {
    return [](PostgrestQuery q) -> QCoro::Task<QJsonArray> {
        auto runTask = run(std::move(q), false);
        const PostgrestResponse r = co_await runTask;
        // A single object, as a procedure may return, becomes a list of one. Null or a scalar
        // gives an empty list.
        if (r.data.isArray())
            co_return r.data.toArray();
        if (r.data.isObject())
            co_return QJsonArray{r.data};
        co_return QJsonArray();
    }(*this);
}

QCoro::Task<PostgrestResponse> PostgrestQuery::response() const {
    return run(*this, false);
}

QCoro::Task<std::optional<QJsonObject>> PostgrestQuery::runOne(PostgrestQuery query,
                                                               bool required) {
    // "Exactly one" asks the service for a single object, which refuses 0 or 2+ rows with 406.
    // "One or none" reads a list and refuses 2+ rows itself, in the same shape; a write asks for
    // a single object too, so that the service rolls back a write of several rows, and takes
    // its refusal of zero rows as none.
    const bool write = query.m_method != Method::Get && query.m_method != Method::Head;
    PostgrestResponse r;
    bool none = false;
    try {
        auto runTask = run(std::move(query), required || write);
        r = co_await runTask;
    } catch (const PostgrestException &e) {
        // Only a write's refusal for zero rows, in an optional read, becomes "none"; every other
        // error passes on. The space before the 0 matters: without it, details naming `10 rows`
        // would match too.
        if (required || !write || e.code() != QLatin1String("PGRST116") ||
            !jsonDisplayText(e.details()).contains(QLatin1String(" 0 rows")))
            throw;
        none = true;
    }
    if (none)
        co_return std::nullopt;
    if (r.data.isObject())
        co_return r.data.toObject();
    // Data that is no array reads as an empty list here, so null means none for an optional read
    // and an error for a required one.
    const QJsonArray rows = r.data.toArray();
    if (rows.size() == 1)
        co_return rows.first().toObject();
    if (rows.isEmpty() && !required)
        co_return std::nullopt;
    // Uses the code and status of the service's own refusal, so callers handle both alike. Three
    // rows give the details "The result contains 3 rows".
    throw PostgrestException(kSingleMessage, 406, QStringLiteral("PGRST116"),
                             QStringLiteral("The result contains %1 rows").arg(rows.size()));
}

QCoro::Task<QJsonObject> PostgrestQuery::single() const {
    return [](PostgrestQuery q) -> QCoro::Task<QJsonObject> {
        auto runOneTask = runOne(std::move(q), true);
        const std::optional<QJsonObject> row = co_await runOneTask;
        // With `required` set, runOne returns a row or throws, so the empty object is only a
        // formal default.
        co_return row.value_or(QJsonObject());
    }(*this);
}

QCoro::Task<std::optional<QJsonObject>> PostgrestQuery::maybeSingle() const {
    return runOne(*this, false);
}

// Awaits the reads in turn and returns their rows in the same order. A failure does not stop the
// loop: the remaining reads are awaited first, so none is left running unobserved, and then the
// first failure in list order is rethrown.
QCoro::Task<QList<QJsonArray>> awaitEveryRead(std::vector<QCoro::Task<QJsonArray>> reads) {
    QList<QJsonArray> results;
    std::exception_ptr failure;
    for (QCoro::Task<QJsonArray> &read : reads) {
        try {
            results << co_await std::move(read);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
            results << QJsonArray();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return results;
}

} // namespace kelmar::core
