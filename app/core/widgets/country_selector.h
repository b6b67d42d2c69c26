// The country field of forms that store a country code (association registration, member
// editor, profile header): shows the chosen country's flag and name and opens a searchable
// sheet over its own table of 175 countries. The caller keeps the choice and passes it back.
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

class CountrySelector final : public QWidget {
    Q_OBJECT
public:
    // The table, in display order; built once per process.
    static const QList<CountryRow> &countries();
    // Rows whose lower-cased name contains the lower-cased text, in table order; the whole
    // table for an empty text. Codes are not searched and the text is not trimmed.
    static QList<CountryRow> filterCountries(const QString &search);

    // A null `selectedCode` means no choice; an invalid `backgroundColor` the theme's default.
    CountrySelector(QString selectedCode, std::function<void(const CountryRow &)> onChanged,
                    QColor borderColor, QColor textColor, QColor backgroundColor = QColor(),
                    QString note = QString(), QWidget *parent = nullptr);

    // The row the closed field shows, or none when there is no choice.
    std::optional<CountryRow> currentRow() const;
    void setSelectedCode(const QString &code);
    QColor effectiveBackground() const;

    // Opens the picker sheet (what a tap on the field does).
    void showCountryPicker();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void updateHeight();

    QString m_selectedCode;
    std::function<void(const CountryRow &)> m_onChanged;
    QColor m_borderColor;
    QColor m_textColor;
    QColor m_backgroundColor;
    QString m_note;
    QLabel *m_flag = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_arrow = nullptr;
    QObject *m_watchedWindow = nullptr;
};

} // namespace kelmar
