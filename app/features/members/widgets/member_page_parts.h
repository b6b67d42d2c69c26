// Small pieces the member pages share: a title bar with actions, icon buttons, chips, round
// initials avatars and the error panel with its retry button.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QToolButton;
class QWidget;

namespace kelmar::members::parts {

// A back arrow (`backName`, pops the page) when the navigator can go back, the title
// (`titleName`) and the actions at the right.
QWidget *titleBar(QWidget *page, const QString &title, const QString &backName,
                  const QList<QWidget *> &actions = {});
// An icon in `color`, or without one in the theme's text colour.
QToolButton *iconButton(const QString &icon, const QString &objectName, const QString &tooltip,
                        const QColor &color = QColor());
// A rounded label in `color` (made readable on the theme's surface) on its faint tint.
QLabel *chip(const QString &text, const QColor &color, const QString &objectName = {});
// A round avatar of `diameter` showing the picture at `pictureUrl` once it has loaded, and
// `letters` until then, without a picture or when it cannot be loaded.
QLabel *initialsAvatar(const QString &letters, int diameter, const QColor &background,
                       const QColor &foreground, const QString &pictureUrl = {});
// An error icon, `text` (`textName`) and a "Retry" button (`retryName`) that runs `retry`.
QWidget *errorPanel(const QString &text, const QString &textName, const QString &retryName,
                    std::function<void()> retry);
// An icon, a title and a line under it, centred.
QWidget *emptyState(const QString &icon, const QString &title, const QString &line,
                    QWidget *action = nullptr);

} // namespace kelmar::members::parts
