/*
 * Builds a password input on top of AuthTextField and keeps its extra parts in step with two
 * pieces of state, m_hidden and m_strength. The eye button flips the first; typing recomputes the
 * second, except in confirm mode, where no meter is used. Both paths end in sync(), which pushes
 * the state into the echo mode, the icon, the meter and its caption. The verdict on an entry is
 * separate: validateText() runs as the base field's validator and does not look at the strength.
 */
#include "features/auth/registration/widgets/password_field.h"

#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar {

namespace {

// The limits are inclusive and can be compared exactly, because strengths are quarters, which a
// double holds without rounding: 0.5 is still orange, 0.75 amber and only 1 green.
QColor barColor(double s) {
    if (s <= 0.25)
        return QColor(0xEF, 0x44, 0x44); // red
    if (s <= 0.5)
        return QColor(0xF9, 0x73, 0x16); // orange
    if (s <= 0.75)
        return QColor(0xF5, 0x9E, 0x0B); // amber
    return QColor(0x10, 0xB9, 0x81);     // green
}

// Differs from the bar in one band: at 0.75 the caption is purple while the bar is amber.
QColor captionColor(double s) {
    if (s <= 0.5)
        return barColor(s);
    if (s <= 0.75)
        return QColor(0x7C, 0x3A, 0xED); // accent purple
    return QColor(0x10, 0xB9, 0x81);
}

// The meter's track with a bar as wide as the strength's fraction of it.
class StrengthTrack : public QWidget {
public:
    // The width is left to the layout; only the height is fixed, and the painted bar scales with
    // whatever width results.
    explicit StrengthTrack(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(4);
    }
    void setStrength(double s) {
        m_strength = s;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_strength = 0;
};

} // namespace

PasswordField::PasswordField(const QString &objectName, const QString &label, const QString &hint,
                             bool isConfirm, auth::AuthTextField *match, QWidget *parent)
    : AuthTextField(objectName, label, hint, QStringLiteral("lock_outline"), parent)
    , m_isConfirm(isConfirm)
    , m_match(match) {
    // The button must exist before the first sync(), which sets its icon.
    m_eye = new QToolButton;
    m_eye->setObjectName(objectName + QStringLiteral("Visibility"));
    m_eye->setAutoRaise(true);
    m_eye->setIconSize(QSize(20, 20));
    m_eye->setCursor(Qt::PointingHandCursor);
    setTrailing(m_eye);
    connect(m_eye, &QToolButton::clicked, this, [this] {
        m_hidden = !m_hidden;
        sync();
    });
    // The lambda reads m_isConfirm and m_match when it runs, so a confirm entry is compared with
    // the other field's text at that moment.
    setValidator([this](const QString &v) { return validateText(v); });

    m_meter = new QWidget(this);
    m_meter->setObjectName(objectName + QStringLiteral("Meter"));
    auto *column = new QVBoxLayout(m_meter);
    column->setContentsMargins(4, 2, 4, 0);
    column->setSpacing(4);
    auto *track = new StrengthTrack(m_meter);
    // The header knows this widget only as a QWidget, since its class is local to this file;
    // sync() casts it back, so nothing but a StrengthTrack may be stored here.
    m_track = track;
    column->addWidget(track);
    m_caption = new QLabel(m_meter);
    m_caption->setObjectName(objectName + QStringLiteral("StrengthCaption"));
    m_caption->setFont(core::AppTypography::font(12, QFont::Medium));
    column->addWidget(m_caption);
    // Needs the layout that the base class has already set up; the meter goes below whatever that
    // layout holds.
    layout()->addWidget(m_meter);

    if (!m_isConfirm) {
        // textChanged also fires for text set by code, so the meter follows that as well as
        // typing.
        connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
            m_strength = _checkStrength(text);
            sync();
        });
    }
    sync();
}

// One point per rule met, divided by four. "abc" earns only the lower-case point, 0.25; "Password"
// earns length, upper and lower case, 0.75. Other characters earn nothing by themselves, so "!!!"
// gives 0 and the meter stays hidden.
double PasswordField::_checkStrength(const QString &password) {
    int points = 0;
    if (password.size() >= 8)
        ++points;
    auto any = [&](QChar from, QChar to) {
        for (QChar c : password)
            if (c >= from && c <= to)
                return true;
        return false;
    };
    points += any(QLatin1Char('A'), QLatin1Char('Z'));
    points += any(QLatin1Char('a'), QLatin1Char('z'));
    points += any(QLatin1Char('0'), QLatin1Char('9'));
    return points / 4.0;
}

QString PasswordField::captionFor(double s) {
    if (s <= 0.25)
        return QStringLiteral("Weak password");
    if (s <= 0.5)
        return QStringLiteral("Fair password");
    if (s <= 0.75)
        return QStringLiteral("Good password");
    return QStringLiteral("Strong password");
}

QString PasswordField::strengthCaption() const {
    return isMeterShown() ? captionFor(m_strength) : QString();
}

bool PasswordField::isMeterShown() const {
    return !m_isConfirm && m_strength > 0;
}

// Checks run from the most basic to the most specific, and the first failure is the message shown.
// The length rule is skipped for a confirm entry, which has to equal the other field anyway. If
// that other field has been destroyed, m_match is null and the comparison is skipped.
QString PasswordField::validateText(const QString &value) const {
    if (value.isEmpty())
        return label() + QStringLiteral(" required");
    if (!m_isConfirm && value.size() < 8)
        return QStringLiteral("Password must be at least 8 characters");
    if (m_isConfirm && m_match && value != m_match->text())
        return QStringLiteral("Passwords do not match");
    return {};
}

// The typed text is kept; the strength is computed again at the next text change.
void PasswordField::resetView() {
    m_hidden = true;
    m_strength = 0;
    sync();
}

void PasswordField::sync() {
    lineEdit()->setEchoMode(m_hidden ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(core::MaterialIcons::icon(m_hidden ? QStringLiteral("visibility_off")
                                                      : QStringLiteral("visibility"),
                                             QColor(0x6B, 0x72, 0x80)));
    m_meter->setVisible(isMeterShown());
    static_cast<StrengthTrack *>(m_track)->setStrength(m_strength);
    m_caption->setText(captionFor(m_strength));
    m_caption->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                                 .arg(captionColor(m_strength).name()));
}

void StrengthTrack::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE5, 0xE7, 0xEB));
    p.drawRoundedRect(rect(), 2, 2);
    p.setBrush(barColor(m_strength));
    // On a track 200 pixels wide, a strength of 0.75 gives a bar of 150.
    p.drawRoundedRect(QRectF(0, 0, width() * m_strength, height()), 2, 2);
}

} // namespace kelmar
