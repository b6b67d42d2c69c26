// The form field for the IANA time zone of a record (meetings, votes): a tile showing the zone's
// name that opens a bottom sheet with a fixed list of sixteen zones. It reads and stores nothing
// itself; the caller keeps the id it receives and passes it back in.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

namespace kelmar {

struct TimezoneOption {
    QString id;        // the IANA zone id callers store
    QString label;     // the name shown to the user
    QString utcOffset; // standard-time offset text, shown only

    bool operator==(const TimezoneOption &) const = default;
};

class TimezoneBottomSheetField final : public QWidget {
    Q_OBJECT
public:
    static const QString fallbackId; // "Africa/Lagos"
    static const QColor accent;      // #7C3AED

    static const QList<TimezoneOption> &options();
    // `value` when it is exactly one of the option ids, else the fallback zone. A null
    // QString stands for no value.
    static QString normalizedValue(const QString &value);
    // The option whose id equals `value` exactly, or none.
    static std::optional<TimezoneOption> optionForValue(const QString &value);

    TimezoneBottomSheetField(QString value, std::function<void(const QString &)> onChanged,
                             QString caption, QString sheetTitle, QString sheetSubtitle,
                             bool enabled = true, QWidget *parent = nullptr);

    QString value() const { return m_value; }
    // The caller's rebuild with a new value.
    void setValue(const QString &value);

    // Opens the sheet over the navigator holding this field; completes with the picked option,
    // or none when the sheet is closed without a pick (or there is no navigator).
    QCoro::Task<std::optional<TimezoneOption>> showSheet();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> handleTap();
    QWidget *buildSheet();
    void refresh();

    QString m_value;
    std::function<void(const QString &)> m_onChanged;
    QString m_caption;
    QString m_sheetTitle;
    QString m_sheetSubtitle;
    bool m_enabled;
    QLabel *m_captionLabel = nullptr;
    QLabel *m_valueLabel = nullptr;
};

} // namespace kelmar
