// Reading an answer's JSON text: every kind of top-level value, and none for text that is not
// exactly one JSON value.
#include "core/backend/http_types.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelmar::core;

TEST(ParseJsonValue, ReadsOneTopLevelValueAndNothingElse) {
    // Both values nest one kind of container in the other, so the comparison also covers inner
    // values and a null within a list.
    const QJsonValue object = QJsonObject{{"a", 1}, {"b", QJsonArray{true, QJsonValue::Null}}};
    const QJsonValue array = QJsonArray{1, QJsonObject{{"c", QJsonArray{}}}};
    // nullopt stands for refused text and is not the same as a JSON null: "null" must yield a
    // value that holds null, while "nope" must yield none.
    const struct {
        QByteArray text;
        std::optional<QJsonValue> expected;
    } cases[] = {
        {R"({"a":1,"b":[true,null]})", object},
        {" \r\n\t[1,{\"c\":[]}]\n", array},
        {"[]", QJsonArray{}},
        {"{}", QJsonObject{}},
        {R"("text")", QJsonValue("text")},
        {" 42 ", QJsonValue(42)},
        {"null", QJsonValue(QJsonValue::Null)},
        {"true", QJsonValue(true)},
        {"[1] [2]", std::nullopt},
        {"[1],[2]", std::nullopt},
        {R"({"a":1},{"b":2})", std::nullopt},
        {"{} x", std::nullopt},
        {"[1,", std::nullopt},
        {"{\"a\":}", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"nope", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<QJsonValue> got = parseJsonValue(c.text);
        // Stops here when only one side has a value, so the comparison below does not dereference
        // an empty optional.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}
