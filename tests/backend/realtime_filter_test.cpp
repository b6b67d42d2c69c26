// Row filters of postgres_changes bindings, evaluated on the new row as the database would
// compare the column with the filter value cast to the column's type.
#include "realtime/change_filter.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using kelmar::backend::ChangeFilter;

namespace {

// The columns are chosen for their edges: a fractional amount, a title that contains a comma, and
// deleted_at, which is present but null, unlike "missing", which the row lacks altogether.
QJsonObject row() {
    return QJsonDocument::fromJson(R"({"id": 42, "amount": 10.5, "active": true,
        "association_id": "8f1c2d3e-0000-4000-8000-00000000abcd", "status": "open",
        "title": "a,b", "deleted_at": null})")
        .object();
}

struct Case {
    const char *filter;
    const char *type;
    bool matches;
};

} // namespace

TEST(RealtimeFilter, ComparesLikeTheDatabase) {
    // The same operators run under different column types because the type decides the comparison:
    // an upper-case UUID still equals the lower-case one, while "OPEN" does not equal the text
    // "open". The quoted list item "a,b" has to stay one value despite its comma.
    const Case cases[] = {
        {"id=eq.42", "int8", true},
        {"id=eq.42.0", "int8", true},
        {"id=eq.43", "int8", false},
        {"id=neq.43", "int8", true},
        {"id=lt.100", "int8", true}, // numerically, not as text ("100" < "42")
        {"id=gt.100", "int8", false},
        {"id=lte.42", "int8", true},
        {"id=gte.43", "int8", false},
        {"amount=gt.10.25", "numeric", true},
        {"active=eq.true", "bool", true},
        {"active=eq.f", "bool", false},
        {"association_id=eq.8F1C2D3E-0000-4000-8000-00000000ABCD", "uuid", true},
        {"status=eq.OPEN", "text", false},
        {"status=in.(closed,open)", "text", true},
        {"status=in.(closed,pending)", "text", false},
        {"title=in.(\"a,b\",c)", "text", true},
        {"id=in.(1,42)", "int8", true},
        {"deleted_at=eq.null", "timestamptz", false}, // NULL never compares equal
        {"deleted_at=neq.x", "timestamptz", false},   // nor unequal
        {"missing=eq.1", "int8", false},
    };
    for (const Case &c : cases) {
        QString error;
        const auto f = ChangeFilter::parse(QString::fromUtf8(c.filter), &error);
        // A fatal assertion, since the next line dereferences the optional.
        ASSERT_TRUE(f.has_value()) << c.filter << ": " << error.toStdString();
        EXPECT_EQ(f->matches(row(), QString::fromUtf8(c.type)), c.matches) << c.filter;
    }
}

TEST(RealtimeFilter, RefusesWhatTheServiceDoesNotSupport) {
    // In order: no '=' at all, no operator, two operators that are refused (like and is), an empty
    // column name, and an in list without parentheses.
    for (const char *text : {"id", "id=42", "id=like.4%", "id=is.null", "=eq.1", "id=in.1,2"}) {
        QString error;
        EXPECT_FALSE(ChangeFilter::parse(QString::fromUtf8(text), &error).has_value()) << text;
        // A refusal has to come with an explanation, not just an empty optional.
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}
