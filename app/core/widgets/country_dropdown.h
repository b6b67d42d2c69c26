// The country field of the profile's verification form, which keeps both the code and the
// name: shows the flag, a "Country" caption and the name, and opens a searchable sheet over its
// own table of 193 countries. The caller keeps the choice and passes it back.
#pragma once

#include "core/widgets/country_picker_sheet.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace kelmar {

class CountryDropdown final : public QWidget {
    Q_OBJECT
public:
    // The table, sorted by name; built once per process and shared by every dropdown.
    static const QList<CountryRow> &countries();
    // The flag of a code: its first two UTF-16 units moved into the regional indicators.
    static QString getFlagEmoji(const QString &code);

    // Null texts mean "none".
    CountryDropdown(QString selectedCode, QString selectedName,
                    std::function<void(const CountryRow &)> onChanged, QColor textColor,
                    QColor hintColor, QColor borderColor, QWidget *parent = nullptr);

    // Applies a search text to the current result list (lower-cased name contains the
    // lower-cased text; whole table when empty) and returns it.
    QList<CountryRow> filterCountries(const QString &search);
    QList<CountryRow> currentResults() const { return m_countries; }

    void setSelection(const QString &code, const QString &name);
    void showCountryPicker();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QString m_selectedCode;
    QString m_selectedName;
    std::function<void(const CountryRow &)> m_onChanged;
    QColor m_textColor;
    QColor m_hintColor;
    QColor m_borderColor;
    QList<CountryRow> m_countries;
    QLabel *m_flag = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_arrow = nullptr;
};

} // namespace kelmar
