// The form half of the sign-in and password-reset pages: a frameless scroll area over the lavender
// form background with the form centred in it, as wide as allowed up to 480, and the labels
// those forms are written with.
#pragma once

#include <QFont>
#include <QMargins>
#include <QString>

class QLabel;
class QScrollArea;
class QWidget;

namespace kelmar::auth {

inline constexpr int kPreLoginFormMaxWidth = 480;

// Places `form` in a new scroll area; the background is named `holderName`.
QScrollArea *buildPreLoginFormFrame(QWidget *form, const QString &holderName,
                                    const QMargins &margins, QWidget *parent);

// A word-wrapped label named `name` (marked muted when asked); short one-line prompts keep to
// one line.
QLabel *formLabel(const QString &text, const QString &name, const QFont &font, QWidget *parent,
                  bool muted = false);

} // namespace kelmar::auth
