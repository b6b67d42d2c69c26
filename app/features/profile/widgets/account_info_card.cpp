/*
 * Shows a fixed table of account facts as rows of icon, title, subtitle and value. The constructor
 * builds the rows once and keeps their value labels; after that a new profile or association name
 * only rewrites the label texts through sync(). Table, labels and the list from valuesFor() are
 * matched by position alone, so their order must stay the same.
 */
#include "features/profile/widgets/account_info_card.h"

#include "features/profile/widgets/profile_style.h"
#include "features/profile/widgets/profile_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmar::profile {

namespace {

struct Row {
    const char *icon;
    const char *title;
    const char *subtitle;
};

// A row added, removed or moved here needs the same change in the list returned by valuesFor().
// Date of Birth, for instance, is the fourth entry in both.
constexpr Row kRows[] = {
    {"person_outline", "Full Name", "Personal information"},
    {"email_outlined", "Personal email", "Email address"},
    {"phone_outlined", "Personal phone number", "Mobile phone"},
    {"cake_outlined", "Date of Birth", "Birth information"},
    {"home_outlined", "Residence address", "Residence address"},
    {"business_outlined", "Association", "Your organization"},
    {"admin_panel_settings_outlined", "Role", "Association role"},
    {"numbers_outlined", "Member ID", "Unique identifier"},
    {"calendar_today_outlined", "Member Since", "Join date"},
};

} // namespace

AccountInfoCard::AccountInfoCard(ProfileMap profile, std::optional<QString> associationName,
                                 QWidget *parent)
    : ProfileSection(QStringLiteral("accountInfoCard"), std::move(profile), parent)
    , m_associationName(std::move(associationName)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 4);
    column->setSpacing(0);
    int index = 0;
    for (const Row &row : kRows) {
        // Dividers go between rows only: nine rows get eight.
        if (index > 0)
            column->addWidget(divider());
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 16, 0, 16);
        line->setSpacing(16);
        auto *icon = iconLabel(QString::fromLatin1(row.icon), 22, QColor(0x9A, 0xA3, 0xB4));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(
            toneLabel(QString::fromLatin1(row.title), 15, QStringLiteral("text"), 500));
        texts->addSpacing(6);
        texts->addWidget(toneLabel(QString::fromLatin1(row.subtitle), 12, QStringLiteral("muted")));
        texts->addSpacing(4);
        // Created empty and filled by sync(). The names count from 0, so the first value is
        // accountInfoValue0 and the last accountInfoValue8.
        auto *value = toneLabel({}, 14, QStringLiteral("muted"), 500,
                                QStringLiteral("accountInfoValue%1").arg(index));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_values.append(value);
        texts->addWidget(value);
        line->addLayout(texts, 1);
        column->addLayout(line);
        ++index;
    }
    // Must follow the loop, since it writes into the labels collected there.
    sync();
    restyle();
}

void AccountInfoCard::setAssociationName(std::optional<QString> name) {
    m_associationName = std::move(name);
    sync();
}

// Turns a profile row into display texts, with a substitute where a fact is absent. The phone's
// "Not set" stands for a null or missing field, and "Not assigned" for an association name without
// a value; an empty string in either is not replaced here.
QList<QString> AccountInfoCard::valuesFor(const QJsonObject &row,
                                          const std::optional<QString> &associationName) {
    const QString name = fullName(row);
    const QJsonValue phone = row.value(QStringLiteral("phone"));
    const std::optional<QDate> born = readDate(row.value(QStringLiteral("date_of_birth")));
    const QString id = textOf(row, QStringLiteral("id"));
    const QJsonValue created = row.value(QStringLiteral("created_at"));
    const std::optional<QDate> since = readTimestampDate(created);
    // The id is cut to its first eight characters: "3f2a9c41-77d0" shows as "3f2a9c41", and a
    // shorter one is shown whole.
    return {
        name.isEmpty() ? QStringLiteral("Not set") : name,
        textOf(row, QStringLiteral("email")),
        phone.isNull() || phone.isUndefined() ? QStringLiteral("Not set") : textOf(row, "phone"),
        born ? formatDate(*born) : QStringLiteral("Not set"),
        residenceText(row),
        associationName ? *associationName : QStringLiteral("Not assigned"),
        roleLabel(row.value(QStringLiteral("role_slug"))),
        id.isEmpty() ? QStringLiteral("N/A") : id.left(8),
        since ? formatDate(*since) : QStringLiteral("Unknown"),
    };
}

void AccountInfoCard::sync() {
    const QList<QString> values = valuesFor(*profile(), m_associationName);
    // Stops at the shorter of the two lists, so a mismatch in length cannot read past the end of
    // either.
    for (int i = 0; i < m_values.size() && i < values.size(); ++i)
        m_values[i]->setText(values[i]);
}

} // namespace kelmar::profile
