// Text forms of the client's errors, which pages match on.
#include "core/backend/backend_exception.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelmar::core;

// Compares complete strings, so a changed label, order or separator fails. The hint not given to
// the first exception is printed as "null" instead of being left out.
TEST(BackendException, TextForms) {
    EXPECT_EQ(
        QString::fromUtf8(PostgrestException("duplicate key value violates unique constraint "
                                             "\"users_email_key\"",
                                             409, "23505",
                                             QStringLiteral("Key (email)=(a@b) already exists."))
                              .what()),
        "PostgrestException(message: duplicate key value violates unique constraint "
        "\"users_email_key\", code: 23505, details: Key (email)=(a@b) already exists., "
        "hint: null)");
    EXPECT_EQ(
        QString::fromUtf8(AuthException("Email not confirmed", 400, "email_not_confirmed").what()),
        "AuthException(message: Email not confirmed, statusCode: 400, code: "
        "email_not_confirmed)");
    // The third field is labelled "error" here, where the auth exception calls it "code".
    EXPECT_EQ(QString::fromUtf8(StorageException("Object not found", 404, "not_found").what()),
              "StorageException(message: Object not found, statusCode: 404, error: not_found)");
    // Only the message reaches the text; the kind and the flag have to be read from the exception
    // itself.
    EXPECT_EQ(QString::fromUtf8(
                  NetworkException(NetworkException::Kind::Timeout, "Connection timed out", false)
                      .what()),
              "NetworkException: Connection timed out");
}

TEST(BackendException, JsonDisplayText) {
    // `QJsonObject` keeps its keys sorted, so "a" is printed first although "b" is written first.
    const QJsonObject o{{"b", QJsonArray{1, 2.5, true, QJsonValue()}}, {"a", "x y"}};
    EXPECT_EQ(jsonDisplayText(QJsonValue(o)), "{a: x y, b: [1, 2.5, true, null]}");
    // From text, the keys keep the text's order and fractions written as such stay fractions.
    EXPECT_EQ(jsonDisplayText(QByteArray(
                  R"( {"z": {"y": [], "x": {}}, "a": "q\"uote", "n": 2.0, "m": 0.1, "e": 1e3} )")),
              std::optional<QString>("{z: {y: [], x: {}}, a: q\"uote, n: 2.0, m: 0.1, e: 1000.0}"));
    // Cut-off JSON and plain text both give no value, so a caller can tell them from a document
    // that was converted.
    EXPECT_FALSE(jsonDisplayText(QByteArray("{\"a\":")).has_value());
    EXPECT_FALSE(jsonDisplayText(QByteArray("plain text")).has_value());
}
