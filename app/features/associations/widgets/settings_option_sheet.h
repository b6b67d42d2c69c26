// The modal option sheet of the association settings page: a drag handle, a header with an
// icon, the title and a close button, an optional line under it, and one row per option with a
// leading badge, the label, a second line and, on the current row, a check mark. It closes
// with the tapped row's index, or with nothing.
//
// Object names: the sheet "settingsOptionSheet", its rows "optionRow_<index>", the close
// button "optionSheetClose", a current row's check "optionRowCheck".
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::associations {

struct OptionSheetRow {
    // Either a Material icon name or a short text (an emoji, an offset) for the leading badge.
    QString leadingIcon;
    QString leadingText;
    QString label;
    QString subtitle;
    bool current = false;
    QColor accent; // invalid: the theme's primary
};

struct OptionSheetSpec {
    QString icon; // Material icon name of the header
    QString title;
    QString subtitle; // shown under the header when not empty
    QList<OptionSheetRow> rows;
    bool tall = false; // may take the full window height
};

class SettingsOptionSheet final : public QWidget {
    Q_OBJECT
public:
    // Shows the sheet over the navigator holding `context`; the tapped row's index, or none when
    // it is closed without a row (or there is no navigator).
    static QCoro::Task<std::optional<int>> show(QWidget *context, OptionSheetSpec sheetSpec);

    explicit SettingsOptionSheet(const OptionSheetSpec &sheetSpec, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void close(const QVariant &result);
};

} // namespace kelmar::associations
