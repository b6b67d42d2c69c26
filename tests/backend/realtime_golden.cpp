/*
 * Compares received frames with golden templates and fills templates in to make frames to send.
 * Both directions walk the JSON recursively and share GoldenVars, the map from placeholder names
 * to values. Matching passes one map through the whole walk, so a placeholder takes its value
 * where it is first met and must agree with it afterwards; filling only reads the map. Match
 * results are error texts, and an empty one means success.
 */
#include "realtime_golden.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kelmar::test {

namespace {

const QRegularExpression &placeholderRe() {
    static const QRegularExpression re(QStringLiteral("\\$\\{([A-Za-z0-9_]+)\\}"));
    return re;
}

// Tells "${name}", which may stand for a JSON value of any type, from "realtime:${name}", which
// can only be text. For "${a}${b}" the first match covers just half the string, so that counts as
// text too.
std::optional<QString> wholePlaceholder(const QString &s) {
    const auto m = placeholderRe().match(s);
    if (m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == s.size())
        return m.captured(1);
    return std::nullopt;
}

// Gives a bound value as it appears inside a longer string or as an object key: 7 becomes 7 and
// true becomes true, without quotes. Null, arrays and objects fall through to compact JSON inside
// brackets.
QString text(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    if (v.isBool())
        return v.toBool() ? "true" : "false";
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// QJsonDocument holds only an array or an object, hence the wrapping array. Strings keep their
// quotes, so a mismatch between ["1"] and [1] is visible in the error.
QString show(const QJsonValue &v) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// The golden value decides which comparison applies, and the first difference ends the walk. The
// path grows on the way down, as in name.payload.items[0], to say where it was. Bindings made
// before a mismatch stay in vars.
QString match(const QJsonValue &golden, const QJsonValue &actual, GoldenVars &vars,
              const QString &path) {
    if (golden.isString()) {
        const QString g = golden.toString();
        if (const auto name = wholePlaceholder(g)) {
            if (actual.isUndefined())
                return path + ": missing";
            // This name is reserved: only the shape is checked and nothing is bound, so several
            // timestamps in one frame may differ.
            if (*name == QLatin1String("timestamp")) {
                static const QRegularExpression ts(
                    QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
                if (!ts.match(actual.toString()).hasMatch())
                    return path + ": not a UTC timestamp: " + show(actual);
                return {};
            }
            const auto it = vars.find(*name);
            if (it == vars.end()) {
                vars[*name] = actual;
                return {};
            }
            // The comparison includes the JSON type: a placeholder bound to the number 1 does not
            // match the string "1".
            if (it->second != actual)
                return path + ": expected " + show(it->second) + ", got " + show(actual);
            return {};
        }
        if (g.contains(QLatin1String("${"))) {
            if (!actual.isString())
                return path + ": expected text like " + g + ", got " + show(actual);
            // Turns the golden text into an anchored pattern. With name unbound,
            // "realtime:${name}" matches "realtime:abc" and binds name to "abc"; with name already
            // bound to "abc", no other ending is accepted.
            QString pattern = QStringLiteral("^");
            QStringList unbound;
            qsizetype last = 0;
            auto it = placeholderRe().globalMatch(g);
            while (it.hasNext()) {
                const auto m = it.next();
                pattern += QRegularExpression::escape(g.mid(last, m.capturedStart() - last));
                const auto bound = vars.find(m.captured(1));
                if (bound != vars.end()) {
                    // Escaped so that a dot or bracket in the value matches only itself.
                    pattern += QRegularExpression::escape(text(bound->second));
                } else {
                    // The group is greedy, so of two unbound placeholders the first takes as much
                    // as it can. A name that occurs twice while unbound gets two groups, and the
                    // later one's text is kept.
                    pattern += QStringLiteral("(.*)");
                    unbound.append(m.captured(1));
                }
                last = m.capturedEnd();
            }
            pattern += QRegularExpression::escape(g.mid(last)) + '$';
            const auto m = QRegularExpression(pattern).match(actual.toString());
            if (!m.hasMatch())
                return path + ": expected text like " + g + ", got " + show(actual);
            // Group 0 is the whole match, hence i + 1. What is bound here is a string, even when
            // it consists of digits.
            for (int i = 0; i < unbound.size(); ++i)
                vars[unbound[i]] = m.captured(i + 1);
            return {};
        }
    }
    if (golden.isObject()) {
        if (!actual.isObject())
            return path + ": expected an object, got " + show(actual);
        const QJsonObject g = golden.toObject();
        const QJsonObject a = actual.toObject();
        // With equal sizes, finding each golden key in the frame also rules out extra keys, as
        // long as the golden keys resolve to different names.
        if (g.size() != a.size())
            return path + ": expected keys " + show(QJsonArray::fromStringList(g.keys())) +
                   ", got " + show(QJsonArray::fromStringList(a.keys()));
        for (auto it = g.begin(); it != g.end(); ++it) {
            QString key = it.key();
            if (const auto name = wholePlaceholder(key)) {
                const auto bound = vars.find(*name);
                if (bound != vars.end()) {
                    // The bound value is used as text because JSON keys are strings.
                    key = text(bound->second);
                } else if (a.size() == 1) {
                    // An unbound key can be resolved only if the frame's object has a single key;
                    // with more there is no telling which one is meant.
                    key = a.begin().key();
                    vars[*name] = key;
                } else {
                    return path + ": cannot match key " + it.key();
                }
            }
            if (!a.contains(key))
                return path + ": missing key " + key;
            const QString err = match(it.value(), a.value(key), vars, path + "." + key);
            if (!err.isEmpty())
                return err;
        }
        return {};
    }
    if (golden.isArray()) {
        if (!actual.isArray())
            return path + ": expected an array, got " + show(actual);
        const QJsonArray g = golden.toArray();
        const QJsonArray a = actual.toArray();
        if (g.size() != a.size())
            return path + ": expected " + QString::number(g.size()) + " items, got " + show(a);
        // Items are compared by position, so their order counts.
        for (int i = 0; i < g.size(); ++i) {
            const QString err = match(g[i], a[i], vars, path + "[" + QString::number(i) + "]");
            if (!err.isEmpty())
                return err;
        }
        return {};
    }
    // Numbers, booleans, null and strings without a placeholder end up here and must be equal.
    if (golden != actual)
        return path + ": expected " + show(golden) + ", got " + show(actual);
    return {};
}

// A whole placeholder keeps the type of its value: with i bound to 7, "${i}" becomes the number 7,
// while "n-${i}" becomes the string "n-7". An unbound one gives null when whole and empty text
// inside a longer string.
QJsonValue fill(const QJsonValue &golden, const GoldenVars &vars) {
    if (golden.isString()) {
        const QString g = golden.toString();
        if (const auto name = wholePlaceholder(g)) {
            const auto it = vars.find(*name);
            return it == vars.end() ? QJsonValue(QJsonValue::Null) : it->second;
        }
        QString out = g;
        auto it = placeholderRe().globalMatch(g);
        while (it.hasNext()) {
            const auto m = it.next();
            const auto bound = vars.find(m.captured(1));
            // The iterator runs over g while out is being changed, so its matches stay valid. The
            // call replaces each occurrence of that placeholder at once, and a repeat later in the
            // loop finds nothing left to do.
            out.replace(m.captured(0), bound == vars.end() ? QString() : text(bound->second));
        }
        return out;
    }
    if (golden.isObject()) {
        QJsonObject out;
        const QJsonObject g = golden.toObject();
        for (auto it = g.begin(); it != g.end(); ++it) {
            QString key = it.key();
            if (const auto name = wholePlaceholder(key)) {
                const auto bound = vars.find(*name);
                key = bound == vars.end() ? QString() : text(bound->second);
            }
            out.insert(key, fill(it.value(), vars));
        }
        return out;
    }
    if (golden.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : golden.toArray())
            out.append(fill(v, vars));
        return out;
    }
    return golden;
}

} // namespace

// A frame that cannot be read becomes an empty object, which matchGolden() reports by name and
// fillGolden() passes on as an empty frame.
QJsonObject goldenFrame(const QString &name) {
    return readGoldenFrame(name).value_or(QJsonObject());
}

QString matchGolden(const QString &name, const QJsonObject &actual, GoldenVars &vars) {
    const QJsonObject golden = goldenFrame(name);
    if (golden.isEmpty())
        return "no golden frame " + name;
    // Caught before matching, so that a wait that ended without a frame is reported as such and
    // not as a list of differing keys.
    if (actual.isEmpty())
        return "no frame received (expected " + name + ")";
    const QString err = match(golden, actual, vars, name);
    if (err.isEmpty())
        return {};
    return err +
           "\n  frame: " + QString::fromUtf8(QJsonDocument(actual).toJson(QJsonDocument::Compact));
}

QJsonObject fillGolden(const QString &name, const GoldenVars &vars) {
    return fill(goldenFrame(name), vars).toObject();
}

} // namespace kelmar::test
