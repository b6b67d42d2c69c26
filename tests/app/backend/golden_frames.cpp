/*
 * Compares client frames with golden JSON and builds server frames from it, using ${name}
 * placeholders in both directions. match() walks both trees together and returns the path of the
 * first difference, or an empty string; fill() walks the golden tree alone. Both work on
 * GoldenVars: match() binds a name at its first whole-value use, and that value is then required
 * by later matches and written out by fill(). A test can thus take an id from a sent frame and put
 * it in the reply by passing the same vars to both calls.
 */
#include "golden_frames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kelmar::clienttest {

namespace {

// Names are lower-case letters and underscores only, so ${id2} is taken as literal text.
const QRegularExpression kWhole(QStringLiteral("^\\$\\{([a-z_]+)\\}$"));
const QRegularExpression kInner(QStringLiteral("\\$\\{([a-z_]+)\\}"));

// Text form of a bound value for use inside a longer string or as a key: strings as they are, 7 as
// "7", and booleans, nulls, objects and arrays as empty text.
QString textOf(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return {};
}

// Bindings made before a mismatch stay in vars, so a failed call can leave it partly filled.
QString match(const QJsonValue &g, const QJsonValue &a, GoldenVars &vars, const QString &path) {
    if (g.isString()) {
        const QString s = g.toString();
        const auto whole = kWhole.match(s);
        if (whole.hasMatch()) {
            const QString name = whole.captured(1);
            const auto it = vars.find(name);
            // The first use binds the value with its JSON type, null included. With a name bound
            // to the string "1", a later number 1 is a mismatch.
            if (it == vars.end()) {
                vars[name] = a;
                return {};
            }
            return it->second == a
                       ? QString()
                       : path + QStringLiteral(": expected ") +
                             QString::fromUtf8(QJsonDocument(QJsonArray{it->second})
                                                   .toJson(QJsonDocument::Compact)) +
                             QStringLiteral(" got ") +
                             QString::fromUtf8(
                                 QJsonDocument(QJsonArray{a}).toJson(QJsonDocument::Compact));
        }
        if (s.contains(QStringLiteral("${"))) {
            // A template: bound parts are literal, unbound ones match any text.
            QString pattern = QStringLiteral("^");
            // last is the end of the previous placeholder. With a bound to "p.q", "x:${a}:${n}"
            // matches "x:p.q:" followed by any text; n stays unbound.
            qsizetype last = 0;
            auto it = kInner.globalMatch(s);
            while (it.hasNext()) {
                const auto m = it.next();
                pattern += QRegularExpression::escape(s.mid(last, m.capturedStart() - last));
                const auto bound = vars.find(m.captured(1));
                pattern += bound == vars.end() ? QStringLiteral(".*")
                                               : QRegularExpression::escape(textOf(bound->second));
                last = m.capturedEnd();
            }
            pattern += QRegularExpression::escape(s.mid(last)) + QLatin1Char('$');
            return a.isString() && QRegularExpression(pattern).match(a.toString()).hasMatch()
                       ? QString()
                       : path + QStringLiteral(": ") + a.toString() + QStringLiteral(" !~ ") + s;
        }
    }
    if (g.isObject()) {
        if (!a.isObject())
            return path + QStringLiteral(": not an object");
        const QJsonObject go = g.toObject();
        const QJsonObject ao = a.toObject();
        // Equal sizes, with each golden key then looked up below, leave no room for an extra key
        // in the actual frame.
        if (go.size() != ao.size())
            return path + QStringLiteral(": keys ") + ao.keys().join(QLatin1Char(',')) +
                   QStringLiteral(" vs ") + go.keys().join(QLatin1Char(','));
        for (auto it = go.begin(); it != go.end(); ++it) {
            QString key = it.key();
            const auto whole = kWhole.match(key);
            if (whole.hasMatch()) {
                // A placeholder key uses its bound text. Unbound, it can stand for the sole key of
                // a one-key object, without being bound by that; otherwise it is looked up as it
                // stands.
                const auto bound = vars.find(whole.captured(1));
                key = bound != vars.end() ? textOf(bound->second)
                      : ao.size() == 1    ? ao.keys().first()
                                          : key;
            }
            if (!ao.contains(key))
                return path + QStringLiteral(": missing ") + key;
            const QString why =
                match(it.value(), ao.value(key), vars, path + QLatin1Char('.') + key);
            if (!why.isEmpty())
                return why;
        }
        return {};
    }
    if (g.isArray()) {
        const QJsonArray ga = g.toArray();
        const QJsonArray aa = a.toArray();
        if (!a.isArray() || ga.size() != aa.size())
            return path + QStringLiteral(": array length");
        for (int i = 0; i < ga.size(); ++i) {
            const QString why =
                match(ga.at(i), aa.at(i), vars, path + QStringLiteral("[%1]").arg(i));
            if (!why.isEmpty())
                return why;
        }
        return {};
    }
    // Plain strings, numbers, booleans and null must agree in type and value.
    return g == a ? QString() : path + QStringLiteral(": differs");
}

QJsonValue fill(const QJsonValue &g, const GoldenVars &vars) {
    if (g.isString()) {
        const QString s = g.toString();
        const auto whole = kWhole.match(s);
        if (whole.hasMatch()) {
            const auto it = vars.find(whole.captured(1));
            return it == vars.end() ? QJsonValue() : it->second;
        }
        QString out = s;
        auto it = kInner.globalMatch(s);
        while (it.hasNext()) {
            const auto m = it.next();
            const auto bound = vars.find(m.captured(1));
            // Inside a longer string an unbound name becomes empty text, not null: "room:${id}"
            // turns into "room:".
            out.replace(m.captured(0), bound == vars.end() ? QString() : textOf(bound->second));
        }
        return out;
    }
    if (g.isObject()) {
        QJsonObject out;
        const QJsonObject o = g.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            QString key = it.key();
            const auto whole = kWhole.match(key);
            if (whole.hasMatch()) {
                const auto bound = vars.find(whole.captured(1));
                key = bound == vars.end() ? QString() : textOf(bound->second);
            }
            out.insert(key, fill(it.value(), vars));
        }
        return out;
    }
    if (g.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : g.toArray())
            out.append(fill(v, vars));
        return out;
    }
    return g;
}

} // namespace

QJsonObject goldenFrame(const QString &name) {
    const std::optional<QJsonObject> frame = test::readGoldenFrame(name);
    if (!frame) {
        // Recorded without stopping the test; the empty frame returned then goes through match()
        // or fill() like any other.
        ADD_FAILURE() << "missing golden frame " << name.toStdString();
        return {};
    }
    return *frame;
}

QString matchGolden(const QString &name, const QJsonObject &actual, GoldenVars &vars) {
    // The frame's name starts the path, so a difference reads like "name.payload[0]: differs".
    return match(goldenFrame(name), actual, vars, name);
}

QJsonObject fillGolden(const QString &name, const GoldenVars &vars) {
    return fill(goldenFrame(name), vars).toObject();
}

} // namespace kelmar::clienttest
