// The searchable country sheet that the two country fields open: title, an optional note, a
// search box and the matching rows of the field's own table. A tap on a row reports it and
// closes the sheet; every other way of closing reports nothing.
#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;

namespace kelmar {

// One country: "name", "code" (ISO 3166-1 alpha-2) and "emoji" (the flag).
using CountryRow = QMap<QString, QString>;

class CountryPickerSheet final : public QWidget {
    Q_OBJECT
public:
    static const QColor accent; // #7C3AED in both themes
    static constexpr qreal heightFactor = 0.7;
    static constexpr int cornerRadius = 20;

    struct Setup {
        QColor background;
        // Invalid colours take the theme's text and muted colours and no search outline.
        QColor titleColor;
        QColor hintColor;
        QColor searchBorder;
        QString note; // shown between the title and the search box when not empty
        // The result list for a search text (the whole table for an empty one).
        std::function<QList<CountryRow>(const QString &)> search;
        std::function<bool(const CountryRow &)> isMarked;
        std::function<void(const CountryRow &)> onPick;
    };

    explicit CountryPickerSheet(Setup setup, QWidget *parent = nullptr);

    QList<CountryRow> results() const { return m_results; }

    // Opens a sheet over the navigator holding `anchor`, 70 % of its height; completes when the
    // sheet has closed. Does nothing without a navigator.
    static void open(QWidget *anchor, Setup setup);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applySearch(const QString &text);
    void pick(int index);

    Setup m_setup;
    QList<CountryRow> m_results;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QStackedWidget *m_body = nullptr;
};

} // namespace kelmar
