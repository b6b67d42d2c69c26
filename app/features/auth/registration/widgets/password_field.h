// A password input with an eye button, a strength meter (for the password itself) and a
// confirm mode that checks the entry against another field's text.
#pragma once

#include "features/auth/widgets/auth_text_field.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kelmar {

class PasswordField : public auth::AuthTextField {
    Q_OBJECT
public:
    // `match` is the password field a confirm entry must equal (confirm mode only).
    PasswordField(const QString &objectName, const QString &label, const QString &hint,
                  bool isConfirm = false, auth::AuthTextField *match = nullptr,
                  QWidget *parent = nullptr);

    bool isHidden_() const { return m_hidden; }
    double strength() const { return m_strength; }
    QString strengthCaption() const;
    bool isMeterShown() const;

    // 0, 0.25, 0.5, 0.75 or 1: a point each for 8+ characters, A-Z, a-z and 0-9.
    static double _checkStrength(const QString &password);
    static QString captionFor(double strength);

    QString validateText(const QString &value) const;
    // Back to hidden text and no meter (a step shown again).
    void resetView();

private:
    void sync();

    bool m_isConfirm;
    QPointer<auth::AuthTextField> m_match;
    bool m_hidden = true;
    double m_strength = 0;
    QToolButton *m_eye = nullptr;
    QWidget *m_meter = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_track = nullptr;
    QLabel *m_caption = nullptr;
};

} // namespace kelmar
