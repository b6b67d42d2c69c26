// The profile page's look in the light and the dark theme, and the small builders its sections
// share (cards, labels, buttons, the coloured snack bars).
#pragma once

#include <QColor>
#include <QString>

#include <chrono>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kelmar::profile {

inline const QColor kAccent{0x7C, 0x3A, 0xED};
inline const QColor kGreen{0x10, 0xB9, 0x81};
inline const QColor kAmber{0xF5, 0x9E, 0x0B};
inline const QColor kRed{0xEF, 0x44, 0x44};

struct ProfileColors {
    QColor background;
    QColor card;
    QColor text;
    QColor muted;
    QColor border;
    QColor field;
};
ProfileColors profileColors(bool dark);
bool darkTheme();

// The style sheet a section card gives itself and its children.
QString cardStyle(const ProfileColors &c, const QString &objectName);
QLabel *textLabel(const QString &text, int pixelSize, const QColor &color, int weight = 400,
                  const QString &objectName = {});
// A label in the card's text or muted colour ("text", "muted"), which follows the theme.
QLabel *toneLabel(const QString &text, int pixelSize, const QString &tone, int weight = 400,
                  const QString &objectName = {});
// A thin line between rows, in the card's border colour.
QWidget *divider();
QLabel *iconLabel(const QString &icon, int pixelSize, const QColor &color);
// The drag handle on top of a bottom sheet.
QWidget *sheetHandle();
// A choice sheet's frame: the handle, then `icon`, `title` and a close button (`closeName`)
// that closes the sheet without a choice. The returned layout takes the sheet's rows.
QVBoxLayout *choiceSheetFrame(QWidget *sheet, const QString &icon, const QString &title,
                              const QString &closeName);
QPushButton *filledButton(const QString &text, const QColor &fill, const QString &objectName);
QPushButton *outlinedButton(const QString &text, const QColor &color, const QString &objectName);

void showRedSnack(QWidget *context, const QString &text, const QString &objectName,
                  std::chrono::milliseconds duration = std::chrono::milliseconds(4000));
void showGreenSnack(QWidget *context, const QString &text, const QString &objectName,
                    std::chrono::milliseconds duration);

} // namespace kelmar::profile
