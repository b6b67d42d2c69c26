// The administrator's editor of one member: names, phone, gender, date of birth, city, country
// and membership status. Making a member active again is refused while the association is at
// its plan's member limit. Loaded rows are kept process-wide by member id, so that a member
// opened again shows at once and is refreshed quietly.
#pragma once

#include <QDate>
#include <QJsonObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace kelmar {

class CountrySelector;

namespace members {

// Empties the page's cache of loaded members.
void clearEditMemberPageCache();

class EditMemberPage final : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString value;
        QString label;
        QString icon;  // gender rows
        QColor colour; // status rows
    };
    static const QList<Option> &genders();
    static const QList<Option> &statuses();
    static QString _getGenderLabel(const QString &value);
    // "3/5/1990"
    static QString dateText(const QDate &date);
    // The capacity sentence for `count` active members under `limit`.
    static QString capacityMessage(int count, int limit);
    // A stored limit: a number truncated, decimal text parsed; none otherwise.
    static std::optional<int> memberLimitValue(const QJsonValue &value);

    explicit EditMemberPage(QString memberId, QWidget *parent = nullptr);
    ~EditMemberPage() override;

    const QString &memberId() const { return m_memberId; }
    const QString &selectedStatus() const { return m_status; }
    const QString &storedStatus() const { return m_storedStatus; }
    const QString &gender() const { return m_gender; }
    std::optional<QDate> dateOfBirth() const { return m_dateOfBirth; }
    bool hasLoaded() const { return m_loaded; }

private:
    QCoro::Task<> _loadMemberData(bool silent = false);
    void _applyMemberData(const QJsonObject &row);
    QCoro::Task<> _saveMember();
    QCoro::Task<std::optional<QString>> _buildReactivationCapacityMessage();
    QCoro::Task<> _showGenderBottomSheet();
    QCoro::Task<> _selectDateOfBirth();
    QCoro::Task<> _showCapacityAlert(QString message);
    void sync();

    QString m_memberId;
    QString m_email;
    QString m_gender;
    QString m_status = QStringLiteral("active");
    QString m_storedStatus = QStringLiteral("active");
    std::optional<QDate> m_dateOfBirth;
    QString m_countryCode;
    QString m_countryName;
    QString m_associationId;
    bool m_loading = false;
    bool m_saving = false;
    bool m_loaded = false;

    QLineEdit *m_first = nullptr;
    QLineEdit *m_last = nullptr;
    QLineEdit *m_emailField = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_city = nullptr;
    QLabel *m_firstError = nullptr;
    QLabel *m_lastError = nullptr;
    QLabel *m_genderLabel = nullptr;
    QLabel *m_genderIcon = nullptr;
    QLabel *m_dobLabel = nullptr;
    CountrySelector *m_country = nullptr;
    QList<QPushButton *> m_statusChips;
    QPushButton *m_save = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_spinner = nullptr;
};

} // namespace members
} // namespace kelmar
