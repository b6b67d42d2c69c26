// The help desk's value sets, records and row readers, and the one labelling rule with which
// every stored value is shown. Records are plain values built from backend rows.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::support {

// "waiting_for_support" → "Waiting For Support"; nothing left → "Unknown".
QString _human(const QString &text);

enum class SupportTicketCategory {
    billing,
    subscription,
    meetings,
    liveMeetings,
    finance,
    financialReports,
    dues,
    voting,
    members,
    documents,
    notifications,
    automation,
    authentication,
    account,
    association,
    mobileApp,
    desktop,
    bugReport,
    featureRequest,
    other,
};

// The twenty categories in their order.
const QList<SupportTicketCategory> &allSupportTicketCategories();

// SupportCategoryLabels: the wire value ("live_meetings") and the shown label ("Live Meetings").
QString value(SupportTicketCategory category);
QString label(SupportTicketCategory category);

// The related-module choices, stored as the label itself.
const QStringList &supportModuleLabels();

const QStringList &supportStatusValues();
const QStringList &supportPriorityValues();
const QStringList &supportEscalationValues();

inline const QString kSupportBucket = QStringLiteral("support-ticket-attachments");

// A time as stored: the wall-clock fields, whether it carried an offset (then in UTC) and the
// microseconds beyond the milliseconds.
struct SupportTime {
    QDateTime at;
    int extraMicros = 0;
    bool utc = false;
};

// ISO-8601 text, else nothing.
std::optional<SupportTime> parseSupportTime(const QString &text);
// The time on the association's clock in its formats ("05/03/2024 09:07"), one read without an
// offset as it was written; empty without a time.
QString formatSupportTime(const std::optional<SupportTime> &time);

struct SupportTicketSummary {
    QString id;
    QString ticketNumber;
    QString associationId;
    QString associationName;
    QString createdByUserId;
    QString requesterName;
    QString requesterEmail;
    QString requesterRole;
    QString subject;
    QString category;
    QString priority;
    QString status;
    std::optional<SupportTime> firstResponseAt;
    std::optional<int> satisfactionRating;

    bool isOpen() const;
    bool needsSupport() const;
};

struct SupportMessage {
    QString senderName;
    QString senderRole;
    QString message;
    bool isInternalNote = false;
    QString deliveryStatus;
    std::optional<SupportTime> createdAt;
};

struct SupportEvent {
    QString title;
    QString description;
};

struct SupportAttachment {
    QString fileName;
    qint64 fileSize = 0;
    QString storageBucket;
};

struct SupportCustomerContext {
    QString displayName;
    QString email;
    QString role;
    QString associationName;
    QString planLabel;
    int ticketCount = 0;
    int activityCount = 0;
    int paymentCount = 0;
};

struct SupportTicketDetails {
    SupportTicketSummary ticket;
    QList<SupportMessage> messages;
    QList<SupportEvent> events;
    QList<SupportAttachment> attachments;
    SupportCustomerContext customer;
};

struct SupportTicketDraft {
    QString subject;
    QString category;
    QString priority;
    QString description;
    std::optional<QString> relatedModule;
};

struct SupportCannedResponse {
    QString id;
    QString title;
    QString category;
    QString body;
};

// Row readers (the service's; public for tests).
SupportTicketSummary _ticketFromRow(const QJsonObject &row);
SupportMessage _messageFromRow(const QJsonObject &row);
SupportEvent _eventFromRow(const QJsonObject &row);
SupportAttachment _attachmentFromRow(const QJsonObject &row);

// The mean rating of the tickets that have one, with one decimal (a tie going up), else "—".
QString csatText(const QList<SupportTicketSummary> &tickets);

} // namespace kelmar::support
